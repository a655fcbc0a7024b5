#pragma once
// What a real server keeps in its database, kept in a file so the server can be killed and started
// again without forgetting its devices: install codes, devices (identity, schedules, heartbeat
// answer, queue) and commands with their state and results. Counters and upload logs stay in
// memory. Each change is written whole to a temporary file and renamed over the old one, so a
// kill never leaves half a file.
#include "store.h"

#include <QString>

namespace mgmt {

class StateFile {
public:
    // An empty path keeps nothing.
    explicit StateFile(QString path) : m_path(std::move(path)) {}

    // Fills `store` from the file when it exists; false with the reason when it cannot be read.
    bool load(Store& store, QString& error);
    // Writes the store when what is kept has changed since the last write.
    void save(const Store& store);

private:
    QString m_path;
    std::string m_written;
};

} // namespace mgmt
