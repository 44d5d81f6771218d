// Any process on the session bus can post a settings change. This one posts a stream of
// hostile ones for a bounded time (huge and negative numbers, numbers as text, deep nesting,
// 10 MB strings, wrong types, bytes that are not text), each followed by a valid change, and
// ends with one last valid change: speed 1.25.
//   soak_hostile_sender SECONDS
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/DbusNotificationCenter.h"
#include "settings/VyrnSettingsPersistence.h"

using namespace umbrascope;

namespace {

std::vector<std::string> hostileDocuments() {
    std::vector<std::string> docs{
        R"({"glowEnabled":true,"glowIntensity":1e9})",
        R"({"glowEnabled":true,"glowIntensity":1000})",
        R"({"stroke":1e15})",
        R"({"stroke":1e6,"scale":1e6})",
        R"({"scale":-1e300,"speed":-1e300})",
        R"({"speed":1e308,"holdSeconds":-5,"morphSeconds":1e300})",
        R"({"speed":"NaN","glowIntensity":"Infinity"})",
        R"({"speed":NaN})",
        R"({"tilt":1e200,"noise":1e200,"ripple":-1e200,"spread":1e200})",
        R"({"customStrand1":{"r":1e300,"g":-1e300,"b":0},"colorMode":"custom"})",
        R"({"selectedGenerations":[9223372036854775807,-9223372036854775807],"poolMode":"generations"})",
        R"({"poolMode":7,"order":[],"hudPosition":{"a":1}})",
        R"([1,2,3])",
        "\xff\xfe\x00garbage\x80",
        "",
        std::string(100000, '[') + std::string(100000, ']'),
        "{\"a\":" + std::string(50000, '[') + std::string(50000, ']') + "}",
        "{\"name\":\"" + std::string(10 * 1024 * 1024, 'x') + "\"}",
    };
    return docs;
}

std::string valid(double speed) { return "{\"speed\":" + std::to_string(speed) + "}"; }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    platform::DbusNotificationCenter centre;
    const std::string name = VyrnSettingsPersistence::notificationName();
    const auto docs = hostileDocuments();
    QElapsedTimer clock;
    clock.start();
    long sent = 0;
    for (std::size_t i = 0; static_cast<double>(clock.elapsed()) < seconds * 1000; ++i) {
        centre.post(name, docs[i % docs.size()]);
        centre.post(name, valid(0.5 + static_cast<double>(i % 5) * 0.25));
        sent += 2;
        QCoreApplication::processEvents();
        QThread::msleep(60);
    }
    centre.post(name, valid(1.25));
    // The signals leave when the event loop writes them out.
    QElapsedTimer flush;
    flush.start();
    while (flush.elapsed() < 500) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    std::printf("sent %ld changes\n", sent + 1);
    return 0;
}
