// The LAN API from the socket's bytes on: the request reader, then each complete request answered
// by the real agent's routes (pairing, power, screenshots, input, any command), as a connection
// that keeps sending requests would have them answered.
#include "app/remote_agent.h"
#include "fuzz_agent.h"
#include "base/input_limits.h"
#include "lan/http_request.h"
#include "lan/http_response.h"
#include "lan/local_api.h"

using namespace lumivo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzAgent& fixture = fuzz::FuzzAgent::instance();
    http::RequestReader reader({limits::maxHeaderBytes, limits::maxBodyBytes});
    const QByteArray input = fuzz::bytes(data, size);
    qsizetype offset = 0;
    // A few requests per input are enough to reach the keep-alive paths.
    for (int answered = 0; answered < 4 && offset < input.size();) {
        qsizetype consumed = 0;
        const auto event = reader.read(input.constData() + offset, input.size() - offset, consumed);
        offset += consumed;
        if (event == http::RequestReader::Event::Head)
            continue;
        if (event != http::RequestReader::Event::Message)
            break;
        const HttpRequest request = httpRequestFrom(reader.head(), reader.takeBody());
        const bool keepAlive = reader.head().keepAlive;
        QByteArray answer;
        HttpResponse response([&answer](const QByteArray& bytes) { answer += bytes; }, keepAlive);
        fuzz::runTask(fixture.agent().localApi().handleHttp(request, response));
        fixture.settle();
        if (response.started() && !answer.startsWith("HTTP/1.1 "))
            std::abort();
        if (!keepAlive)
            break;
        ++answered;
    }
    return 0;
}
