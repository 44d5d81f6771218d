/*
 * Runs the umbrascope-render program as a child process and judges it by exit status, messages and
 * the files it leaves. Each RenderCli test has a temporary folder of its own, which render() makes
 * the child's working directory, so relative output names land there and files() can list them.
 * PNG output is checked by counting pixels near an expected colour, SVG output by parsing it into
 * an SvgPicture. The expected status is 0 for success, 2 for a command line that makes no sense
 * and 1 when an input or output fails. The last test calls frameFileName() directly, without a
 * process.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QXmlStreamReader>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "cli/RenderOptions.h"

namespace fs = std::filesystem;
using namespace umbrascope::cli;

namespace {

// The child changes folder before it starts, so the fixture paths work there only if the
// configured directory is absolute.
const fs::path kFixtures = fs::path(UMBRASCOPE_FIXTURES_DIR) / "cli";
const std::string kLibrary = (kFixtures / "library").string();

// A status of -1 means the child did not exit by itself, for instance because a signal ended it.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Binary mode keeps the bytes as they are, which PNG data and the byte-for-byte comparisons need.
// A file that cannot be opened reads as an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs umbrascope-render in `dir` with the given arguments; HOME and XDG point at the test's
// own temporary folders (inherited).
Outcome render(const fs::path& dir, std::vector<std::string> args) {
    // Output is captured in files rather than pipes, so the child can write any amount without the
    // parent reading along. Both are removed before returning, or files() would list them as the
    // program's output.
    const fs::path out = dir / ".stdout", err = dir / ".stderr";
    std::fflush(stdout);  // or the child would repeat what is still buffered
    std::fflush(stderr);
    const pid_t pid = fork();
    // The child either becomes the program or leaves through _exit(), which skips the buffers and
    // exit handlers copied from the test process. Status 127 marks a failed start, distinct from
    // the 0, 1 and 2 the tests expect.
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        freopen(out.c_str(), "w", stdout);
        freopen(err.c_str(), "w", stderr);
        // The pointers lead into `args`, which is this function's own copy and outlives the call.
        // execv() needs the closing null to find the end of the list.
        std::vector<char*> argv{const_cast<char*>(UMBRASCOPE_RENDER_BIN)};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(UMBRASCOPE_RENDER_BIN, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    fs::remove(out);
    fs::remove(err);
    return r;
}

class RenderCli : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run in parallel out of each other's folders.
        dir_ = fs::temp_directory_path() / ("umbrascope-render-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Sorted because directory iteration has no fixed order. Folders are listed too, but not their
    // contents.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir_;
};

// Pixels whose colour is close to the given one.
int countNear(const QImage& img, QRgb want, int tolerance) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (std::abs(qRed(p) - qRed(want)) <= tolerance && std::abs(qGreen(p) - qGreen(want)) <= tolerance &&
                std::abs(qBlue(p) - qBlue(want)) <= tolerance)
                ++n;
        }
    return n;
}

struct SvgPicture {
    std::string background;
    std::vector<std::string> strokes;  // colours of the strands, in painting order
    std::vector<std::string> paths;    // their path data
    int shadows = 0;
};

// Takes the background from the fill of a rect, the last one if there are several. Shadow paths
// are only counted, so `strokes` and `paths` hold nothing but strands and share their indices. A
// parse error is reported with EXPECT, since ASSERT cannot be used in a function that returns a
// value.
SvgPicture readSvg(const std::string& text) {
    SvgPicture pic;
    QXmlStreamReader xml(QByteArray::fromStdString(text));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const auto a = xml.attributes();
        if (xml.name() == u"rect") pic.background = a.value("fill").toString().toStdString();
        if (xml.name() == u"path") {
            if (a.value("class") == u"shadow") {
                ++pic.shadows;
                continue;
            }
            pic.strokes.push_back(a.value("stroke").toString().toStdString());
            pic.paths.push_back(a.value("d").toString().toStdString());
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return pic;
}

}  // namespace

TEST_F(RenderCli, DefaultFrameAsPngShowsTheBackgroundAndThreeStrandsInTheirColours) {
    const Outcome r = render(dir_, {"--library", kLibrary, "--size", "400x300", "-o", "frame.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const QImage img(QString::fromStdString((dir_ / "frame.png").string()));
    ASSERT_EQ(img.size(), QSize(400, 300));
    // The mask drops the alpha byte, leaving only the colour to compare.
    EXPECT_EQ(img.pixel(0, 0) & 0xffffff, 0u);
    EXPECT_EQ(img.pixel(399, 299) & 0xffffff, 0u);
    // Strand 0 in the creature's first colour, strand 1 white, strand 2 (free role, half
    // alpha over black) in its second colour.
    EXPECT_GT(countNear(img, qRgb(235, 0, 0), 40), 150);
    // The counts are lower limits, which leaves room for small differences in how edges are
    // smoothed.
    EXPECT_GT(countNear(img, qRgb(235, 235, 235), 40), 150);
    // Half of 235 is about 117. With a tolerance of 25 blue must lie between 92 and 142, so a
    // strand painted at full strength would not count.
    EXPECT_GT(countNear(img, qRgb(0, 0, 117), 25), 100);
    EXPECT_EQ(countNear(img, qRgb(0, 235, 0), 60), 0);  // the second creature's colour is not on screen
}

TEST_F(RenderCli, DefaultFrameAsSvgHasTheBackgroundAndThreeClosedStrands) {
    const Outcome r = render(dir_, {"--library", kLibrary, "--size", "400x300", "-o", "frame.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    const SvgPicture pic = readSvg(slurp(dir_ / "frame.svg"));
    EXPECT_EQ(pic.background, "#000000");
    // The stroke attribute gives the colour without opacity, so strand 2 reads as full blue here
    // although the PNG shows it darkened.
    EXPECT_EQ(pic.strokes, (std::vector<std::string>{"#ff0000", "#ffffff", "#0000ff"}));
    EXPECT_EQ(pic.shadows, 0);
    for (const auto& d : pic.paths) {
        EXPECT_EQ(d.front(), 'M');
        EXPECT_EQ(d.back(), 'Z');
        // Q appears in path data only as the quadratic curve command, so counting the letter
        // counts the curves of the outline.
        EXPECT_EQ(std::count(d.begin(), d.end(), 'Q'), 160);
    }
}

TEST_F(RenderCli, SettingsDocumentAndGlowReachBothFormats) {
    const std::string settings = (kFixtures / "settings-custom-background.json").string();
    ASSERT_EQ(render(dir_, {"-l", kLibrary, "--size", "300x300", "-s", settings, "-o", "a.png"}).status, 0);
    ASSERT_EQ(render(dir_, {"-l", kLibrary, "--size", "300x300", "-s", settings, "-o", "a.svg"}).status, 0);
    const QImage img(QString::fromStdString((dir_ / "a.png").string()));
    EXPECT_EQ(img.pixel(2, 2) & 0xffffff, static_cast<QRgb>(qRgb(10, 20, 30) & 0xffffff));
    const std::string svg = slurp(dir_ / "a.svg");
    const SvgPicture pic = readSvg(svg);
    // The same colour the PNG check expects: 10, 20, 30 is 0a, 14, 1e in hexadecimal.
    EXPECT_EQ(pic.background, "#0a141e");
    // One shadow for each of the three strands; the default frame has none.
    EXPECT_EQ(pic.shadows, 3);
    // λ = 300/760 is raised to 0.65; blur 0.65 × 0.5 × 14 = 4.55, so sigma 2.275.
    EXPECT_NE(svg.find("<feGaussianBlur stdDeviation=\"2.275\"/>"), std::string::npos);
}

TEST_F(RenderCli, PlaybackDocumentSetsThePositionAndNothingIsSaved) {
    const Outcome r = render(dir_, {"-l", kLibrary, "--size", "400x300", "--state",
                                (kFixtures / "state-second.json").string(), "-o", "second.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    const QImage img(QString::fromStdString((dir_ / "second.png").string()));
    EXPECT_GT(countNear(img, qRgb(0, 235, 0), 40), 150);  // creature 1's first colour
    // The tolerance is wider than in the check above, which makes the claim that creature 0 is
    // absent the stricter one.
    EXPECT_EQ(countNear(img, qRgb(235, 0, 0), 60), 0);
    // The user's saved position (in the test's own data folder) was never written.
    const char* data = std::getenv("XDG_DATA_HOME");
    // Stops here if the variable is unset, as a path cannot be built from a null pointer.
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(fs::exists(fs::path(data) / "Umbrascope" / "state.json"));
}

TEST_F(RenderCli, SameOptionsGiveTheSameFileAndSequencesAreNumbered) {
    const std::vector<std::string> args{"-l", kLibrary, "--size", "200x150", "-c", "1", "-t", "1234"};
    // Both runs differ only in the output name, so unequal bytes could come only from the
    // rendering itself.
    auto a = args, b = args;
    a.insert(a.end(), {"-o", "a.png"});
    b.insert(b.end(), {"-o", "b.png"});
    ASSERT_EQ(render(dir_, a).status, 0);
    ASSERT_EQ(render(dir_, b).status, 0);
    EXPECT_EQ(slurp(dir_ / "a.png"), slurp(dir_ / "b.png"));

    auto seq = args;
    // Frames are numbered from 0, so three of them with %03d end in 000, 001 and 002.
    seq.insert(seq.end(), {"-n", "3", "--fps", "10", "-o", "f-%03d.svg"});
    ASSERT_EQ(render(dir_, seq).status, 0);
    EXPECT_EQ(files(), (std::vector<std::string>{"a.png", "b.png", "f-000.svg", "f-001.svg", "f-002.svg"}));
    // Neighbouring frames must differ, which shows that the sequence moves on instead of repeating
    // one picture.
    EXPECT_NE(slurp(dir_ / "f-000.svg"), slurp(dir_ / "f-001.svg"));
}

TEST_F(RenderCli, BadInputIsNamedAndWritesNothing) {
    const std::string settingsBad = (kFixtures / "settings-wrong-type.json").string();
    const std::string stateBad = (kFixtures / "state-missing-driftU.json").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Status 2 stands for mistakes in the command line itself, 1 for a sound command whose files
    // or values turn out unusable. The playback document with the missing field appears under
    // both: together with --creature the conflict is reported, status 2, and only on its own is
    // the document's content the complaint, status 1.
    const std::vector<Case> cases{
        {{"--bogus", "-o", "x.png"}, 2, "unknown option --bogus"},
        {{"--size", "800x600"}, 2, "no output file"},
        {{"--size", "0x600", "-o", "x.png"}, 2, "--size needs"},
        {{"--size", "wide", "-o", "x.png"}, 2, "--size needs"},
        {{"--frames", "0", "-o", "x.png"}, 2, "--frames needs"},
        {{"--fps", "-1", "-o", "x.png"}, 2, "--fps needs"},
        {{"--clock", "nan", "-o", "x.png"}, 2, "--clock needs"},
        {{"--creature", "-2", "-o", "x.png"}, 2, "--creature needs"},
        {{"-o"}, 2, "-o needs"},
        {{"-n", "2", "-o", "x.png"}, 2, "placeholder"},
        {{"-o", "x%s.png"}, 2, "has a %"},
        {{"-o", "x.jpg"}, 2, "extension"},
        {{"--state", stateBad, "--creature", "0", "-o", "x.png"}, 2, "give one"},
        {{"-s", "missing.json", "-o", "x.png"}, 1, "cannot read the settings file missing.json"},
        {{"-s", settingsBad, "-o", "x.png"}, 1, "is not a valid settings document"},
        {{"--state", stateBad, "-o", "x.png"}, 1, "is not a valid playback-state document"},
        {{"--library", "no-such-folder", "-o", "x.png"}, 1, "no-such-folder does not exist"},
        {{"-c", "2", "-o", "x.png"}, 1, "creature 2 is outside the library"},
        {{"-o", "no-such-folder/x.png"}, 1, "cannot write no-such-folder/x.png"},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        // The library goes in front because the case with a bare "-o" needs that option to stay
        // last, without a value.
        if (std::find(args.begin(), args.end(), "--library") == args.end()) args.insert(args.begin(), {"-l", kLibrary});
        const Outcome r = render(dir_, args);
        EXPECT_EQ(r.status, c.status) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(files().empty()) << c.message;
    }
}

TEST_F(RenderCli, HelpExplainsEveryOption) {
    // Neither a library nor an output is given: help must work alone, succeed and go to standard
    // output.
    const Outcome r = render(dir_, {"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--settings", "--library", "--size", "--state", "--creature", "--clock", "--seed",
                               "--output", "--format", "--small", "--frames", "--fps", "--help"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST_F(RenderCli, EmptyLibraryStillRendersTheBackground) {
    fs::create_directories(dir_ / "empty");
    const Outcome r = render(dir_, {"-l", "empty", "--size", "64x48", "-o", "bg.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The notice goes to standard error even though the run succeeds.
    EXPECT_NE(r.err.find("background only"), std::string::npos);
    const QImage img(QString::fromStdString((dir_ / "bg.png").string()));
    // With tolerance 0 the count reaches 64 × 48 = 3072 only if every pixel is exactly black.
    EXPECT_EQ(countNear(img, qRgb(0, 0, 0), 0), 64 * 48);
}

// What is at a path: a regular file, a folder, a FIFO, a character device or a link.
char kindAt(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return '-';
    if (S_ISREG(st.st_mode)) return 'f';
    if (S_ISDIR(st.st_mode)) return 'd';
    if (S_ISFIFO(st.st_mode)) return 'p';
    if (S_ISCHR(st.st_mode)) return 'c';
    if (S_ISLNK(st.st_mode)) return 'l';
    return '?';
}

// rfind() with position 0 can match only at the very start, which makes it a prefix test on the
// eight-byte PNG signature.
bool isPng(const std::string& bytes) { return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

TEST_F(RenderCli, OutputsThatAreNotRegularFilesAreWrittenStraightOrRefused) {
    struct Case {
        std::string name;
        fs::path target;
        char kind;  // what stands there before and after
        int status;
        std::string message;
    };
    fs::create_directories(dir_ / "folder");
    const std::vector<Case> cases{
        {"a device is written, not replaced", "/dev/null", 'c', 0, ""},
        {"a full device says why", "/dev/full", 'c', 1, "cannot write /dev/full: No space left on device"},
        {"a folder is refused", dir_ / "folder", 'd', 1, "folder: Is a directory"},
    };
    for (const auto& c : cases) {
        // Systems without such a device, /dev/full for example, skip the case.
        if (c.target.string().rfind("/dev/", 0) == 0 && kindAt(c.target) != 'c') continue;  // no such device here
        // The format is given outright because these targets have no extension to take it from.
        const Outcome r = render(dir_, {"-l", kLibrary, "--size", "32x24", "-f", "png", "-o", c.target.string()});
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        if (!c.message.empty()) EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
        // Moving a finished file over the target would turn a device into a regular file, 'f'; the
        // kind must stay as it was.
        EXPECT_EQ(kindAt(c.target), c.kind) << c.name;
    }
    // No temporary file may remain beside the folder or inside it, even after the refused write.
    EXPECT_EQ(files(), std::vector<std::string>{"folder"});
    EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
}

TEST_F(RenderCli, AFifoReceivesTheFrameAndStaysAFifo) {
    const fs::path fifo = dir_ / "frames.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for reading blocks until a writer opens it, so the reader needs its own
    // thread, started before the program. read() returns 0 once the writer has closed, which ends
    // the loop.
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        char buf[65536];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;) received.append(buf, static_cast<std::size_t>(n));
        if (fd >= 0) ::close(fd);
    });
    const Outcome r = render(dir_, {"-l", kLibrary, "--size", "40x30", "-f", "png", "-o", "frames.fifo"});
    // The thread appends to `received`, so it must have finished before the bytes are looked at.
    reader.join();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(kindAt(fifo), 'p');
    QImage img;
    ASSERT_TRUE(img.loadFromData(reinterpret_cast<const uchar*>(received.data()), static_cast<int>(received.size()), "PNG"));
    EXPECT_EQ(img.size(), QSize(40, 30));
}

TEST_F(RenderCli, DashWritesEveryFrameToStandardOutput) {
    const Outcome r = render(dir_, {"-l", kLibrary, "--size", "40x30", "-n", "2", "-f", "png", "-o", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The first file must start the output, with no text before it. The search below begins at
    // byte 8, past that first signature, so it can only find a later one.
    EXPECT_TRUE(isPng(r.out));
    // Two files, one after the other.
    EXPECT_NE(r.out.find("\x89PNG", 8), std::string::npos);
    EXPECT_TRUE(files().empty());
}

TEST_F(RenderCli, ALinkKeepsPointingAtTheFileItNames) {
    fs::create_directories(dir_ / "real");
    { std::ofstream(dir_ / "real" / "old.png") << "old"; }
    // A relative link target is resolved from the link's own folder, so this names real/old.png
    // inside the test folder.
    fs::create_symlink("real/old.png", dir_ / "latest.png");
    const Outcome r = render(dir_, {"-l", kLibrary, "--size", "40x30", "-o", "latest.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(kindAt(dir_ / "latest.png"), 'l');
    // The file held just "old" before, so a PNG signature shows that the new frame went through
    // the link.
    EXPECT_TRUE(isPng(slurp(dir_ / "real" / "old.png")));
}

TEST_F(RenderCli, ASequenceThatFailsPartWaySaysWhichFrameAndWhy) {
    fs::create_directories(dir_ / "f-1.png");  // frame 1 cannot replace a folder
    const Outcome r = render(dir_, {"-l", kLibrary, "--size", "40x30", "-n", "3", "-o", "f-%d.png"});
    EXPECT_EQ(r.status, 1);
    // The frame number in the message counts from 0: "frame 1 of 3" is the second frame, the one
    // named f-1.png.
    EXPECT_NE(r.err.find("frame 1 of 3: cannot write f-1.png: Is a directory"), std::string::npos) << r.err;
    // Frames finished before the failure are kept, and the run stops at the first error, so
    // f-2.png is never created.
    EXPECT_TRUE(isPng(slurp(dir_ / "f-0.png")));
    EXPECT_EQ(kindAt(dir_ / "f-1.png"), 'd');
    EXPECT_EQ(kindAt(dir_ / "f-2.png"), '-');
}

TEST_F(RenderCli, SmallFilesHoldTheSamePicture) {
    ASSERT_EQ(render(dir_, {"-l", kLibrary, "--size", "160x120", "-o", "fast.png"}).status, 0);
    ASSERT_EQ(render(dir_, {"-l", kLibrary, "--size", "160x120", "--small", "-o", "small.png"}).status, 0);
    const QImage fast(QString::fromStdString((dir_ / "fast.png").string()));
    const QImage small(QString::fromStdString((dir_ / "small.png").string()));
    ASSERT_FALSE(fast.isNull());
    // Images in different pixel formats compare as unequal, and the two files may load in
    // different ones, so both are converted first.
    EXPECT_EQ(fast.convertToFormat(QImage::Format_RGB32), small.convertToFormat(QImage::Format_RGB32));
    // Equal sizes are accepted, since a tiny picture may leave nothing to save.
    EXPECT_LE(fs::file_size(dir_ / "small.png"), fs::file_size(dir_ / "fast.png"));
}

TEST(FrameFileName, Placeholders) {
    struct Case {
        std::string pattern;
        int index, frames;
        std::optional<std::string> name;
    };
    // A single frame needs no placeholder, but several need exactly one, so "a.png" works for 1
    // frame and not for 2. Only %d and a zero-padded width are taken: %04d turns 7 into 0007,
    // while %5d and %00d are refused. "%%" stands for a plain percent sign, and a lone one gives
    // nullopt.
    const std::vector<Case> cases{
        {"a.png", 0, 1, "a.png"},       {"f-%d.png", 12, 20, "f-12.png"}, {"f-%04d.png", 7, 9, "f-0007.png"},
        {"100%%-%d.svg", 3, 4, "100%-3.svg"}, {"a.png", 0, 2, std::nullopt}, {"%d-%d.png", 0, 2, std::nullopt},
        {"%s.png", 0, 1, std::nullopt},  {"%5d.png", 0, 2, std::nullopt},   {"x%", 0, 1, std::nullopt},
        {"%00d", 0, 2, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(frameFileName(c.pattern, c.index, c.frames), c.name) << c.pattern;
}
