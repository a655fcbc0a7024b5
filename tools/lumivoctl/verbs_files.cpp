// The transfer folder: listing, chunked download and upload with resume, delete. Chunks travel
// as Base64 inside the files.read and files.write commands.
#include "exit_codes.h"
#include "session.h"
#include "verbs.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <deque>
#include <exception>

namespace lumivoctl {
namespace {

// Used when --chunk-size is absent; the accepted range runs from kMinChunk to kMaxChunk, 4096 to
// 33554432 bytes. A 32 MiB chunk grows to 44739244 Base64 characters, about 44.7 MB.
constexpr int kDefaultChunk = 4 * 1024 * 1024;
constexpr int kMinChunk = 4096;
// Base64 of a chunk must stay well under the agent's 64 MB request limit.
constexpr int kMaxChunk = 32 * 1024 * 1024;
// How much of the agent's partial upload is compared with the local file before resuming.
constexpr qint64 kResumeCheckBytes = 64 * 1024;

// The agent keeps only the last part of a path; refuse one here rather than write elsewhere.
QString remoteName(const QString& text)
{
    // Trims the name, then refuses it when empty, when it holds either slash or any ".." (so
    // "a..b" too), or when it is ".". So "../x" never reaches the agent, and " show.mp4 " comes
    // back as "show.mp4".
    const QString name = text.trimmed();
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QStringLiteral("..")) ||
        name == u".")
        usageError(QStringLiteral("'%1' is not a file name of the transfer folder").arg(text));
    return name;
}

QByteArray decodeChunk(const Json& result)
{
    const std::string data = result.value("data", std::string());
    // Any character outside the Base64 alphabet makes the whole decode fail instead of being
    // skipped, and that failure becomes kBadAnswer.
    const auto decoded =
        QByteArray::fromBase64Encoding(QByteArray::fromStdString(data), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw CliError(kBadAnswer, QStringLiteral("the agent sent a chunk that is not Base64"));
    return *decoded;
}

qint64 integerOf(const Json& object, const char* key)
{
    const Json value = object.value(key, Json());
    // A missing key, a string such as "12" and a fractional number all count as having no whole
    // number.
    if (!value.is_number_integer())
        throw CliError(kBadAnswer,
                       QStringLiteral("the agent's answer has no whole number \"%1\"").arg(QLatin1String(key)));
    return value.get<qint64>();
}

// `name` by value: a read still in flight when the download ends outlives the caller.
QCoro::Task<Json> readChunk(AgentClient& agent, QString name, qint64 offset, qint64 length)
{
    // Asks files.read for length bytes starting at offset. runFilesGet reads the answer's data,
    // size and eof members.
    const Json payload = {{"name", toJson(name)}, {"offset", offset}, {"length", length}};
    co_return co_await agent.command(QStringLiteral("files.read"), payload);
}

QString rate(qint64 bytes, qint64 milliseconds)
{
    // Milliseconds are floored at 1 so an instant transfer does not divide by zero. For example,
    // 10485760 bytes in 2000 ms gives 5242880 bytes per second, which humanBytes then formats.
    return humanBytes(bytes * 1000 / std::max<qint64>(1, milliseconds)) + QStringLiteral("/s");
}

// The summary of a finished transfer, for people and for scripts.
void reportTransfer(const Output& out, const QString& name, const QString& file, const QString& direction, qint64 size,
                    qint64 resumedFrom, qint64 elapsed)
{
    // The speed counts only the bytes moved in this run, while size stays the full file. Resuming
    // at 600 of 1000 bytes over 2000 ms gives 200 bytes per second.
    out.result({{"name", toJson(name)},
                {"file", toJson(file)},
                {"size", size},
                {"resumedFrom", resumedFrom},
                {"milliseconds", elapsed}});
    // Elapsed time prints in seconds with two decimals, so 1500 ms shows as 1.50.
    out.line(QStringLiteral("%1: %2 bytes in %3 s (%4)%5")
                 .arg(direction)
                 .arg(size)
                 .arg(elapsed / 1000.0, 0, 'f', 2)
                 .arg(rate(size - resumedFrom, elapsed),
                      resumedFrom > 0 ? QStringLiteral(", resumed at %1").arg(resumedFrom) : QString()));
}

// The size of `name` in the transfer folder, or -1 when it is not there.
QCoro::Task<qint64> remoteSize(AgentClient& agent, const QString& name)
{
    const Json listing = co_await agent.command(QStringLiteral("files.list"), Json::object());
    // Scans the whole listing for an exact name match. The first match gives the size, and a match
    // without an integer size fails through integerOf.
    for (const Json& entry : listing.value("files", Json::array()))
        if (entry.is_object() && textOf(entry, "name") == name)
            co_return integerOf(entry, "size");
    co_return -1;
}

} // namespace

QCoro::Task<> runFilesList(Session& session)
{
    const Json listing = co_await session.agent().command(QStringLiteral("files.list"), Json::object());
    session.out().result(listing);
    session.out().line(QStringLiteral("folder: ") + textOf(listing, "folder"));
    for (const Json& entry : listing.value("files", Json::array())) {
        // mtime is read as milliseconds since the epoch and shown in local time; an entry without
        // it shows the epoch.
        const QDateTime modified = QDateTime::fromMSecsSinceEpoch(entry.value("mtime", qint64(0)));
        // The size is right-aligned in 12 characters so that the date and name columns line up.
        session.out().line(QStringLiteral("%1  %2  %3")
                               .arg(textOf(entry, "size"), 12)
                               .arg(modified.toString(QStringLiteral("yyyy-MM-dd HH:mm")), textOf(entry, "name")));
    }
}

// Awaits the reads still in flight; their answers and failures no longer matter.
QCoro::Task<> finishReads(std::deque<QCoro::Task<Json>>& reads)
{
    // Each unfinished read is awaited in turn, and any exception it throws is dropped, since the
    // download has already succeeded or failed. clear() then drops the finished tasks.
    for (QCoro::Task<Json>& read : reads) {
        // Ready also when empty: awaiting the front read moved it out of its place.
        if (read.isReady())
            continue;
        try {
            co_await std::move(read);
        } catch (...) {
        }
    }
    reads.clear();
}

// Writes into FILE.part and renames it to FILE only after the whole file has arrived. At most two
// reads are in flight: requested is the offset of the next read to ask for, and offset is the end
// of what has been written so far.
QCoro::Task<> runFilesGet(Session& session)
{
    const QString name = remoteName(session.args().operands[0]);
    const QString target = session.args().value(QStringLiteral("output")).value_or(name);
    const int chunk = session.intOption(QStringLiteral("chunk-size"), kDefaultChunk, kMinChunk, kMaxChunk);
    const bool resume = session.args().flag(QStringLiteral("resume"));
    if (QFileInfo(target).isDir())
        throw CliError(kLocalFile, QStringLiteral("%1 is a folder; give the file to write with -o").arg(target));
    QFile part(target + QStringLiteral(".part"));
    // --resume appends to an existing FILE.part, or creates it when absent so the download starts
    // at 0. Without --resume the part is emptied.
    if (!part.open(resume ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate))
        throw CliError(kLocalFile, QStringLiteral("cannot write %1: %2").arg(part.fileName(), part.errorString()));
    // The bytes already in the part set the start: a part holding 12582912 bytes resumes with a
    // read at that offset.
    const qint64 resumedFrom = part.size();

    AgentClient& agent = session.agent();
    QElapsedTimer clock;
    clock.start();
    qint64 offset = resumedFrom;
    qint64 size = -1;
    std::optional<Progress> progress;
    // Two reads in flight: the agent encodes the next chunk while this side decodes the last one.
    std::deque<QCoro::Task<Json>> inFlight;
    qint64 requested = offset;
    // Captures by reference and advances requested by a whole chunk, whatever the agent actually
    // sends back.
    auto requestNext = [&] {
        inFlight.push_back(readChunk(agent, name, requested, chunk));
        requested += chunk;
    };
    requestNext();
    requestNext();
    std::exception_ptr failure;
    try {
        for (;;) {
            // The front task is moved out and awaited, which leaves an empty task at the front;
            // pop_front removes it.
            const Json result = co_await std::move(inFlight.front());
            inFlight.pop_front();
            const qint64 reported = integerOf(result, "size");
            // The first answer fixes the size that every later answer must repeat. Only then is
            // Progress created, with that size.
            if (size < 0) {
                size = reported;
                if (offset > size)
                    throw CliError(kLocalFile, QStringLiteral("%1 holds %2 bytes, more than the agent's %3 (%4 bytes): "
                                                              "download again without --resume")
                                                   .arg(part.fileName())
                                                   .arg(offset)
                                                   .arg(name)
                                                   .arg(size));
                progress.emplace(session.out(), name, size);
            } else if (reported != size) {
                throw CliError(kAgentError, QStringLiteral("%1 changed on the agent during the download").arg(name));
            }
            const bool eof = result.value("eof", false) == true;
            // Stops asking once requested reaches the size. With 10 MiB in 4 MiB chunks from 0,
            // the reads at 0 and 4 MiB are asked first. The first answer adds a read at 8 MiB, the
            // second adds none, and the third, 2 MiB with eof, ends the loop.
            if (!eof && requested < size)
                requestNext();
            const QByteArray data = decodeChunk(result);
            if (part.write(data) != data.size())
                throw CliError(kLocalFile,
                               QStringLiteral("cannot write %1: %2").arg(part.fileName(), part.errorString()));
            offset += data.size();
            progress->update(offset);
            if (eof)
                break;
            // Every answer before the end must be a full chunk; otherwise the next offset would
            // not match what was asked for.
            if (data.size() != chunk)
                throw CliError(kBadAnswer,
                               QStringLiteral("the agent sent a short chunk before the end of %1").arg(name));
            // Covers a size that is an exact multiple of the chunk. For 8 MiB, the read at 4 MiB
            // may come back full without eof while nothing else is in flight, so one more read at
            // 8 MiB fetches the end.
            if (inFlight.empty())
                requestNext();
        }
    } catch (...) {
        // The failure is kept rather than handled here because C++ forbids co_await inside a catch
        // handler, and the pending reads still have to be awaited.
        failure = std::current_exception();
    }
    // A read still in flight (past the end, or beside a failure) is awaited before leaving: the
    // program ends right after, and a read left running would never free what it holds.
    co_await finishReads(inFlight);
    if (failure)
        std::rethrow_exception(failure);
    // progress is always set here: the loop leaves without an exception only after processing an
    // answer, and the first answer emplaces it.
    progress->finish();
    // A loop that stopped at eof with fewer or more bytes than the reported size means the file
    // changed on the agent.
    if (offset != size)
        throw CliError(kAgentError, QStringLiteral("%1 changed on the agent during the download").arg(name));
    // Flushing before close() lets a failed write show up as an error; close() itself reports
    // nothing.
    if (!part.flush())
        throw CliError(kLocalFile, QStringLiteral("cannot write %1: %2").arg(part.fileName(), part.errorString()));
    part.close();
    // The old target is removed first because QFile::rename does not overwrite an existing file.
    QFile::remove(target);
    if (!part.rename(target))
        throw CliError(kLocalFile,
                       QStringLiteral("cannot rename %1 to %2: %3").arg(part.fileName(), target, part.errorString()));

    reportTransfer(session.out(), name, target, name + QStringLiteral(" -> ") + target, size, resumedFrom,
                   clock.elapsed());
}

// Sends the file one chunk at a time with files.write, awaiting each answer before sending the
// next. After every write it checks that the agent holds exactly the bytes sent so far.
QCoro::Task<> runFilesPut(Session& session)
{
    const QString path = session.args().operands[0];
    const QFileInfo info(path);
    const QString name = remoteName(session.args().value(QStringLiteral("name")).value_or(info.fileName()));
    const int chunk = session.intOption(QStringLiteral("chunk-size"), kDefaultChunk, kMinChunk, kMaxChunk);
    if (!info.exists())
        throw CliError(kLocalFile, QStringLiteral("%1 does not exist").arg(path));
    if (!info.isFile())
        throw CliError(kLocalFile, QStringLiteral("%1 is not a plain file").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CliError(kLocalFile, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    const qint64 total = file.size();

    AgentClient& agent = session.agent();
    qint64 offset = 0;
    if (session.args().flag(QStringLiteral("resume"))) {
        // remoteSize gives -1 when the agent has no such file; then, just as with 0, the upload
        // starts at the beginning.
        const qint64 held = co_await remoteSize(agent, name);
        if (held > total)
            throw CliError(kAgentError, QStringLiteral("the agent's %1 has %2 bytes, more than %3 (%4): put it again "
                                                       "without --resume")
                                            .arg(name)
                                            .arg(held)
                                            .arg(path)
                                            .arg(total));
        if (held > 0) {
            // The agent appends every later chunk at its end: make sure that end is ours.
            const qint64 length = std::min(held, kResumeCheckBytes);
            const Json tail = co_await readChunk(agent, name, held - length, length);
            file.seek(held - length);
            if (decodeChunk(tail) != file.read(length))
                throw CliError(kAgentError, QStringLiteral("the agent's %1 is not a part of %2: put it again without "
                                                           "--resume")
                                                .arg(name, path));
            offset = held;
        }
    }
    const qint64 resumedFrom = offset;
    if (!file.seek(offset))
        throw CliError(kLocalFile, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));

    QElapsedTimer clock;
    clock.start();
    Progress progress(session.out(), name, total);
    for (;;) {
        // A short read is an error unless it is the tail. With total 10 MiB, chunk 4 MiB and
        // offset 8 MiB, at least 2 MiB must come back.
        const QByteArray data = file.read(chunk);
        if (data.size() < std::min<qint64>(chunk, total - offset))
            throw CliError(kLocalFile, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        // For an empty file total is 0, so the first read returns nothing, passes the check above
        // and is sent as the last, empty write.
        const bool last = offset + data.size() >= total;
        const Json payload = {
            {"name", toJson(name)}, {"offset", offset}, {"data", data.toBase64().toStdString()}, {"last", last}};
        const Json result = co_await agent.command(QStringLiteral("files.write"), payload);
        offset += data.size();
        // The agent answers with the size it now holds, which must equal the number of bytes sent
        // so far.
        const qint64 held = integerOf(result, "size");
        if (held != offset)
            throw CliError(kAgentError, QStringLiteral("the agent holds %1 bytes of %2 where %3 were sent (is "
                                                       "another upload of it running?)")
                                            .arg(held)
                                            .arg(name)
                                            .arg(offset));
        progress.update(offset);
        if (last)
            break;
    }
    progress.finish();
    reportTransfer(session.out(), name, path, path + QStringLiteral(" -> ") + name, total, resumedFrom,
                   clock.elapsed());
}

QCoro::Task<> runFilesRemove(Session& session)
{
    // remoteName runs before sending, so a name with a path part is refused locally.
    const QString name = remoteName(session.args().operands[0]);
    const Json payload = {{"name", toJson(name)}};
    const Json result = co_await session.agent().command(QStringLiteral("files.delete"), payload);
    session.out().result(result);
    session.out().line(QStringLiteral("deleted %1").arg(name));
}

} // namespace lumivoctl
