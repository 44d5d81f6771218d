// umbrascope-render: frames of the animation to PNG or SVG files, for any size, settings
// document and position. See helpText() for the options.
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <future>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/OutputFile.h"
#include "cli/PngEncoder.h"
#include "cli/RenderOptions.h"
#include "engine/VyrnFourierEngine.h"
#include "platform/FileIO.h"
#include "preview/FrameDriver.h"
#include "render/SvgCanvas.h"
#include "settings/VyrnSettingsPersistence.h"
#include "settings/VyrnStatePersistence.h"

using namespace umbrascope;
using namespace umbrascope::cli;

using umbrascope::engine::PlaybackStore;
using umbrascope::engine::UniformSource;
using umbrascope::render::SvgCanvas;

namespace {

constexpr int kBadInput = 1;
constexpr int kUsage = 2;

// Prints the message and hands the exit status back, so that callers can report and return in one
// statement.
int fail(const std::string& message, int code = kBadInput) {
    std::cerr << "umbrascope-render: " << message << "\n";
    return code;
}

void warn(const std::string& message) { std::cerr << "umbrascope-render: warning: " << message << "\n"; }

// The generator is held by a shared pointer, so copies of the returned function go on with one
// sequence instead of each restarting it. Separate calls with the same seed give independent
// generators that yield the same numbers.
UniformSource seededSource(std::uint64_t seed) {
    auto gen = std::make_shared<std::mt19937_64>(seed);
    return [gen] { return std::uniform_real_distribution<double>(0.0, 1.0)(*gen); };
}

std::string encodeSvg(VyrnFourierEngine& engine, int w, int h) {
    SvgCanvas canvas(w, h);
    engine.draw(canvas, w, h);
    return canvas.document();
}

}  // namespace

// Loads the settings, the library and the starting position in that order, since the position is
// checked against the other two. It then steps one engine through the frames, drawing on this
// thread, and returns the exit status of the first failure.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = parseArguments(args);
    if (const auto* error = std::get_if<UsageError>(&parsed)) return fail(error->message, kUsage);
    const RenderOptions& o = std::get<RenderOptions>(parsed);
    if (o.help) {
        std::cout << helpText();
        return 0;
    }

    VyrnSettings settings = VyrnSettings::defaultSettings();
    if (o.settingsFile) {
        const auto bytes = platform::readFile(*o.settingsFile);
        if (!bytes) return fail("cannot read the settings file " + o.settingsFile->string());
        const auto decoded = VyrnSettingsPersistence::decodeDocument(std::span<const std::uint8_t>(*bytes));
        if (!decoded) return fail(o.settingsFile->string() + " is not a valid settings document");
        settings = *decoded;
    }

    // Keeps a library loaded from a folder alive for the raw pointer below, which the engines use.
    // It is declared before the driver and so outlives it.
    std::shared_ptr<const VyrnDataset> owned;
    const VyrnDataset* library = nullptr;
    if (o.libraryDir) {
        // A folder that does not exist is an error, while one without a usable library only brings
        // a warning and a background.
        if (!platform::isDirectory(*o.libraryDir)) return fail("the library folder " + o.libraryDir->string() + " does not exist");
        owned = VyrnDataset::loadFrom(*o.libraryDir);
        library = owned.get();
        if (library->count <= 0)
            warn(o.libraryDir->string() + " holds no usable shape library (vyrn-meta.json and vyrn.bin); "
                 "drawing the background only");
    } else {
        library = &VyrnDataset::shared();
        if (library->count <= 0) warn("no shape library found; drawing the background only (see --library)");
    }

    std::optional<VyrnPlaybackState> position;
    if (o.stateFile) {
        const auto bytes = platform::readFile(*o.stateFile);
        if (!bytes) return fail("cannot read the playback-state file " + o.stateFile->string());
        position = VyrnStatePersistence::decodeDocument(std::span<const std::uint8_t>(*bytes));
        if (!position) return fail(o.stateFile->string() + " is not a valid playback-state document");
        if (o.clockMs) position->timeMs = *o.clockMs;
    } else if (o.creature) {
        // Checked before the pool so that an index beyond the library gets its own message. With
        // an empty library, any index ends here.
        if (*o.creature >= library->count)
            return fail("creature " + std::to_string(*o.creature) + " is outside the library, which holds " +
                        std::to_string(library->count) + " (indices from 0)");
        const auto pool = library->buildPool(settings.poolMode, settings.selectedGenerations);
        if (!pool.contains(*o.creature))
            return fail("creature " + std::to_string(*o.creature) + " is not among those the settings select");
        position = VyrnPlaybackState{*o.creature, -1, 0, false, 0, o.clockMs.value_or(0), 0};
    } else if (library->count > 0) {
        // The order's first creature at the given clock: a throwaway engine with the same seed
        // tells which creature that is.
        VyrnFourierEngine probe(*library, settings, {seededSource(o.seed), PlaybackStore::none()});
        // The probe has drawn from a generator of its own, so the driver's source below still
        // starts at the beginning of the seed's sequence. With an empty library this branch is
        // skipped and the position stays unset.
        position = VyrnPlaybackState{probe.currentIndex(), probe.nextIndexValue(), 0, false, 0, o.clockMs.value_or(0), 0};
    }

    // The chosen position is read once; nothing is ever saved.
    PlaybackStore store{[position] { return position; }, nullptr};
    // One driver for the whole sequence: its canvas, glow buffers and frame image are reused.
    preview::FrameDriver driver(settings, {seededSource(o.seed), std::move(store)}, library);
    driver.setOverlaysEnabled(false);
    VyrnFourierEngine& engine = driver.engine();
    // The engine's index shows whether it took up the document's position. An empty library has
    // already been warned about.
    if (o.stateFile && library->count > 0 && engine.currentIndex() != position->currentIndex)
        warn("the document's creature " + std::to_string(position->currentIndex) +
             " is not in the library or not among those the settings select; starting afresh");

    // At the default 60 frames per second this is about 16.67 ms.
    const double stepMs = 1000.0 / o.fps;
    const bool toStdout = o.output == "-";
    const auto where = [&](int k) {
        return o.frames > 1 ? "frame " + std::to_string(k) + " of " + std::to_string(o.frames) + ": " : std::string();
    };
    // Returns 0 or the exit status to leave with. Frames must arrive here in order, as the message
    // for a failure at frame k says that the k frames before it are written.
    const auto write = [&](int k, std::span<const std::uint8_t> bytes) -> int {
        const std::string name = toStdout ? "-" : *frameFileName(o.output.string(), k, o.frames);
        if (const Result<void> written = writeOutput(name, bytes); !written) {
            const std::string reason = std::generic_category().message(written.error().code);
            const std::string shown = toStdout ? "standard output" : name;
            return fail(where(k) + "cannot write " + shown + ": " + reason +
                        (k > 0 ? " (the " + std::to_string(k) + " frames before it are written)" : ""));
        }
        return 0;
    };

    // PNG compression takes longer than drawing a frame: frames are encoded on worker threads
    // while the next ones are drawn, and written in order. At most one frame per core waits.
    struct Encoding {
        int frame;
        std::future<std::optional<std::vector<std::uint8_t>>> png;
    };
    std::deque<Encoding> pending;
    // hardware_concurrency may return 0 when the number is unknown, hence the minimum of one.
    const auto inFlight = static_cast<std::size_t>(std::max(1u, std::thread::hardware_concurrency()));
    // Waits for the frame at the front of the queue even if later ones are ready, which keeps the
    // output in order. When a failure makes main return early, the futures still queued block in
    // their destructors until their encoders are done.
    const auto finishOldest = [&]() -> int {
        Encoding e = std::move(pending.front());
        pending.pop_front();
        const auto png = e.png.get();
        if (!png) return fail(where(e.frame) + "could not encode it as PNG");
        return write(e.frame, *png);
    };
    for (int k = 0; k < o.frames; ++k) {
        // Frame 0 shows the starting position itself, so frame k is drawn after k steps.
        if (k > 0) engine.step(stepMs);
        if (*o.format == ImageFormat::png) {
            // A copy of its own, so the driver keeps drawing into its frame while this one is encoded.
            QImage frame = driver.frame(QSizeF(o.width, o.height), 1.0).convertToFormat(QImage::Format_RGB888);
            // The explicit async policy matters: the default one may defer the work until get is
            // called, which would run it on this thread.
            pending.push_back({k, std::async(std::launch::async, [frame = std::move(frame), small = o.smallPng] {
                                   return encodePng(frame, small);
                               })});
            // With 8 cores, the eighth queued frame makes the loop finish the oldest, leaving
            // seven. This bounds the number of images held in memory on a long sequence.
            if (pending.size() >= inFlight)
                if (const int failed = finishOldest()) return failed;
        } else {
            const std::string svg = encodeSvg(engine, o.width, o.height);
            // The span only views the string, which lives until the write has returned.
            if (const int failed = write(k, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size())))
                return failed;
        }
    }
    // PNG frames still queued after the last one is drawn are written here; for SVG the queue is
    // empty.
    while (!pending.empty())
        if (const int failed = finishOldest()) return failed;
    return 0;
}
