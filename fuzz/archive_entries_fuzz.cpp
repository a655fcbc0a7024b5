// Update packages: the zip archive's entry names and link targets, looked at before anything is
// unpacked.
#include "fuzz_support.h"
#include "update/archive_check.h"

#include <QFile>
#include <QTemporaryFile>
#include <exception>

using namespace lumivo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryFile* file = [] {
        auto* made = new QTemporaryFile;
        if (!made->open())
            std::abort();
        return made;
    }();
    file->resize(0);
    file->seek(0);
    file->write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file->flush();
    try {
        update::checkArchiveEntries(file->fileName());
    } catch (const std::exception&) {
    }
    return 0;
}
