// The LAN API from the socket's bytes on: the request reader, then each complete request answered
// by the real agent's routes (pairing, power, screenshots, input, any command), as a connection
// that keeps sending requests would have them answered.
#include "app/remote_agent.h"
#include "fuzz_agent.h"
#include "lan/http_request_parser.h"
#include "lan/local_api.h"

using namespace lumivo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzAgent& fixture = fuzz::FuzzAgent::instance();
    HttpRequestParser reader;
    reader.append(fuzz::bytes(data, size));
    // A few requests per input are enough to reach the keep-alive paths.
    for (int i = 0; i < 4 && reader.parse() == HttpRequestParser::Outcome::Ready; ++i) {
        const HttpRequest request = reader.takeRequest();
        const bool keepAlive = reader.keepAlive();
        QByteArray answer;
        HttpResponse response([&answer](const QByteArray& bytes) { answer += bytes; }, keepAlive);
        fuzz::runTask(fixture.agent().localApi().handleHttp(request, response));
        fixture.settle();
        if (response.started() && !answer.startsWith("HTTP/1.1 "))
            std::abort();
        if (!keepAlive)
            break;
        reader.resume();
    }
    return 0;
}
