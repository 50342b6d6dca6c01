// The window as a user sees it: the real application (the test bed on a simulated 1080p60
// bars device, metrics overlay on) and mpv on 1080p60 bars, each on the same Xvfb, in
// interleaved rounds. What counts is what reaches the window: X Damage on the program's
// windows, the one with the most damage being the picture. CPU comes from /proc for the
// program's whole process. A second set of rounds times the first picture on screen from
// the program's start.
//
//   bench_display_present [--rounds N] [--seconds S] [--first-frame-rounds N] [--testbed PATH]
//
// --testbed measures another build of the test bed (an earlier commit, say) in its place.
#include "bench/support/BenchTable.h"
#include "bench/support/InterleavedRounds.h"
#include "bench/support/SpawnedProgram.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Drives two programs through the same measurement from outside their processes. An XServer
// supplies the screen, a Program knows how to start its side as a Child, and each measurement
// opens a fresh Watcher before starting that Child, so the connection is ready when the first
// window appears. From then on windowsOf finds windows, watch attaches damage counting, and pump
// drains events into the counts that busiest reads. The order matters: a window counts nothing
// until it is watched, and pictures are only counted while pump runs. main alternates the two
// sides, collects one figure per side and round, and pairs them for the table.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A child process that is ended (TERM, then KILL after a bounded wait) when it goes out of
// scope.
class Child {
public:
    // Takes the bench's own environment and lets the extra entries replace variables of the same
    // name. Each extra entry has to be of the form NAME=value, because the part up to the equals
    // sign decides what is removed. A failed start leaves pid_ at -1, which running() reports as
    // not running.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
          const std::string& logPath = "/dev/null")
    {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
            environment.emplace_back(*entry);
        for (const auto& entry : extraEnvironment) {
            // The prefix keeps the equals sign so that only the exact name matches: "HOME="
            // removes HOME=/root but leaves HOMEPAGE=x alone. Removing first avoids two entries
            // with one name, where the child's choice would be uncertain.
            const auto name = entry.substr(0, entry.find('=') + 1);
            std::erase_if(environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
            environment.push_back(entry);
        }
        // These pointers lead into the strings of environment, so that vector must not change
        // between here and the spawn. The closing null pointer marks the end of the list.
        std::vector<char*> envp;
        for (auto& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        vidmira::bench::ChildDescriptors descriptors;
        // O_TRUNC empties the log at every start, so a log path used for several rounds holds the
        // output of the latest run.
        descriptors.open(0, "/dev/null", O_RDONLY).open(1, logPath, O_WRONLY | O_CREAT | O_TRUNC, 0600).move(1, 2);
        // Taken before the spawn, so that the time to the first picture includes creating the
        // process and loading the program.
        started_ = Clock::now();
        if (vidmira::bench::spawnProgram(pid_, argv, descriptors, envp.data()) != 0)
            pid_ = -1;
    }
    // The object owns the process: a copy would signal and reap the same pid a second time.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    pid_t pid() const { return pid_; }
    Clock::time_point started() const { return started_; }
    // Also reaps the child once it has ended. waitpid with WNOHANG returns 0 while the child lives
    // and its pid when it has exited; after that the number may be given to another process, so
    // pid_ is dropped and stop() has nothing left to signal.
    bool running()
    {
        if (pid_ <= 0)
            return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        return true;
    }
    void stop()
    {
        // This guard matters beyond saving work: kill with pid -1 would signal every process the
        // user may signal, not just a missing child.
        if (pid_ <= 0)
            return;
        // Asks first and then looks every 10 ms for up to 5 s, so a program that quits promptly
        // costs little time between rounds.
        kill(pid_, SIGTERM);
        const auto deadline = Clock::now() + 5s;
        int status = 0;
        while (Clock::now() < deadline) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
        kill(pid_, SIGKILL);
        // Can block without a time limit because SIGKILL cannot be caught or ignored. The wait is
        // still needed, since an unreaped child would remain as a zombie.
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    Clock::time_point started_;
};

// An Xvfb of the bench's own, its screen the size of the picture.
class XServer {
public:
    XServer()
    {
        int fds[2];
        // Any failure in this constructor leaves display_ empty, which main reads as having no X
        // server and skips the bench.
        if (pipe(fds) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        // With -displayfd the server picks a free display number itself and writes it, with a
        // newline, to the inherited descriptor once it is ready, so no number has to be guessed
        // and no connection retried. -noreset keeps it from resetting when its last client leaves,
        // which happens between rounds.
        server_ = std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", fd, "-screen", "0",
                                                                   "1920x1080x24", "-nolisten", "tcp", "-noreset"},
                                          std::vector<std::string>{});
        // The bench's copy of the write end has to go, or the read below would not see end of file
        // when Xvfb is missing or exits early, and the loop would run to its 10 s limit.
        close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        std::string number;
        const auto deadline = Clock::now() + 10s;
        while (Clock::now() < deadline && poll(&p, 1, 100) >= 0) {
            char c = 0;
            if ((p.revents & (POLLIN | POLLHUP)) == 0)
                continue;
            // Reads byte by byte up to the newline: "9", "9", newline gives the display ":99". End
            // of file or an error ends the loop too.
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty())
            display_ = ":" + number;
    }
    const std::string& display() const { return display_; }

private:
    std::unique_ptr<Child> server_;
    std::string display_;
};

// The bench's own X connection: finds a program's windows and counts their damage.
class Watcher {
public:
    explicit Watcher(const std::string& display)
    {
        connection_ = xcb_connect(display.c_str(), nullptr);
        // xcb_connect returns an object even when it fails, so the error is asked for separately
        // and the destructor still disconnects. ready_ stays false on each early return, and
        // callers have to check ready() before using anything else.
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const auto* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
        if (damage == nullptr || !damage->present)
            return;
        // The server assigns extension event numbers when it runs, so the number to compare with
        // is the extension's base plus the notice's offset.
        damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        // The version exchange has to come before other Damage requests. Waiting for the reply
        // completes it; the contents are not used.
        auto* version = xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1),
                                                       nullptr);
        free(version);
        pidAtom_ = atom("_NET_WM_PID");
        ready_ = true;
    }
    ~Watcher()
    {
        if (connection_)
            xcb_disconnect(connection_);
    }
    bool ready() const { return ready_; }

    // The program's top-level windows (by _NET_WM_PID) and everything inside them.
    std::vector<xcb_window_t> windowsOf(pid_t pid)
    {
        // Only direct children of the root are checked for the pid, which suits a server with no
        // window manager to wrap them in frames. Their descendants are taken without a check,
        // since inner windows need not carry the property, and a stack walks them to any depth.
        std::vector<xcb_window_t> found;
        for (xcb_window_t top : children(root_)) {
            if (windowPid(top) != pid)
                continue;
            std::vector<xcb_window_t> pending{top};
            while (!pending.empty()) {
                const xcb_window_t window = pending.back();
                pending.pop_back();
                found.push_back(window);
                for (xcb_window_t child : children(window))
                    pending.push_back(child);
            }
        }
        return found;
    }

    // Damage counting on every window given that has none yet.
    void watch(const std::vector<xcb_window_t>& windows)
    {
        // Repeated calls are cheap and keep existing counts, so callers can pass the full window
        // list on every scan. A window that vanished before the request causes an X error that
        // arrives as an event, which pump frees and ignores.
        for (xcb_window_t window : windows) {
            if (damages_.count(window))
                continue;
            const xcb_damage_damage_t damage = xcb_generate_id(connection_);
            xcb_damage_create(connection_, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            damages_[window] = damage;
            counts_[window] = 0;
        }
        xcb_flush(connection_);
    }

    // Handles the events that arrive within the time; each damage notice is one picture
    // reaching that window, and is cleared at once for the next.
    void pump(std::chrono::milliseconds within, const std::function<void(xcb_window_t)>& damaged = {})
    {
        const auto deadline = Clock::now() + within;
        pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                // The top bit only marks events sent by another client, so it is masked off before
                // comparing. X errors have type 0 and do not match.
                if ((event->response_type & 0x7f) == damageEvent_) {
                    const auto* notice = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                    // At the non-empty report level the server sends a notice when damage goes
                    // from nothing to something, and stays silent while any is left. Without this
                    // subtract a window would be counted once and then no more.
                    xcb_damage_subtract(connection_, notice->damage, XCB_NONE, XCB_NONE);
                    ++counts_[notice->drawable];
                    if (damaged)
                        damaged(notice->drawable);
                }
                free(event);
            }
            // Sends the queued subtracts before waiting. If they stayed in the buffer, the server
            // would see the damage as still pending and send no further notices.
            xcb_flush(connection_);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return;
            // The cap of 50 ms sends the loop back to xcb's own queue regularly, since xcb may
            // already have read an event from the socket that poll can then no longer see.
            poll(&p, 1, static_cast<int>(std::min<long>(left, 50)));
        }
    }

    // The damage count of the most damaged window, and which one that is.
    std::pair<xcb_window_t, long> busiest() const
    {
        // Returns XCB_NONE and 0 when nothing has been damaged. On a tie the window with the lower
        // id stays.
        std::pair<xcb_window_t, long> best{XCB_NONE, 0};
        for (const auto& [window, count] : counts_)
            if (count > best.second)
                best = {window, count};
        return best;
    }
    void resetCounts()
    {
        for (auto& [window, count] : counts_)
            count = 0;
    }
    void forget()
    {
        for (const auto& [window, damage] : damages_)
            xcb_damage_destroy(connection_, damage);
        damages_.clear();
        counts_.clear();
        xcb_flush(connection_);
    }

    // Empty when the window is gone, which can happen between its damage notice and this request.
    std::optional<std::pair<int, int>> size(xcb_window_t window)
    {
        auto* reply = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        if (!reply)
            return std::nullopt;
        std::pair<int, int> result{reply->width, reply->height};
        free(reply);
        return result;
    }

    // The pixel's red, green and blue on screen, through the root window.
    std::optional<std::array<int, 3>> screenPixel(int x, int y)
    {
        // Reading the root returns what is visible there, including windows on top, so this shows
        // the screen and not a program's private buffer. A point outside the screen gives an error
        // and an empty result.
        auto* reply = xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), 1, 1, ~0u),
            nullptr);
        if (!reply)
            return std::nullopt;
        std::optional<std::array<int, 3>> result;
        if (xcb_get_image_data_length(reply) >= 4) {
            const std::uint8_t* data = xcb_get_image_data(reply);
            // On this 24-bit screen a pixel takes four bytes in the order blue, green, red,
            // unused, hence the reversed indices.
            result = std::array<int, 3>{data[2], data[1], data[0]};
        }
        free(reply);
        return result;
    }

    std::optional<std::pair<int, int>> origin(xcb_window_t window)
    {
        // Translates the window's own corner to root coordinates. The position in its geometry
        // would be relative to its parent, which is wrong for a nested window.
        auto* reply = xcb_translate_coordinates_reply(connection_,
                                                      xcb_translate_coordinates(connection_, window, root_, 0, 0),
                                                      nullptr);
        if (!reply)
            return std::nullopt;
        std::pair<int, int> result{reply->dst_x, reply->dst_y};
        free(reply);
        return result;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        // The 0 asks the server to create the atom if it does not exist yet. On a fresh server no
        // program may have used the name so far, and an existing-only lookup would give none.
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t result = reply ? reply->atom : XCB_NONE;
        free(reply);
        return result;
    }
    std::vector<xcb_window_t> children(xcb_window_t window)
    {
        std::vector<xcb_window_t> result;
        auto* reply = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (!reply)
            return result;
        const xcb_window_t* list = xcb_query_tree_children(reply);
        result.assign(list, list + xcb_query_tree_children_length(reply));
        free(reply);
        return result;
    }
    pid_t windowPid(xcb_window_t window)
    {
        if (pidAtom_ == XCB_NONE)
            return -1;
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t pid = -1;
        // One 32-bit value was asked for, so a length of 4 bytes means the property exists with
        // the expected type; a missing one has length 0.
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = static_cast<pid_t>(*static_cast<std::uint32_t*>(xcb_get_property_value(reply)));
        free(reply);
        return pid;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t pidAtom_ = XCB_NONE;
    std::uint8_t damageEvent_ = 0;
    bool ready_ = false;
    // Both maps are keyed by window and filled together in watch(), so a window with a damage
    // object also has a count.
    std::map<xcb_window_t, xcb_damage_damage_t> damages_;
    std::map<xcb_window_t, long> counts_;
};

// CPU seconds the process has used so far, all its threads.
double cpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself hold spaces or parentheses, so fields
    // are counted from the last closing one. Two characters on begins field 3, the state.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field; ++index) {
        // Fields 14 and 15 are user and system time in clock ticks. At 100 ticks per second, 250
        // and 50 give 3.0 s, and no difference finer than 10 ms can be seen.
        if (index == 14 || index == 15)
            ticks += std::stod(field);
        if (index == 15)
            break;
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double loadAverage()
{
    // The first number is the average over the last minute; it stays 0 if the file cannot be read.
    std::ifstream file("/proc/loadavg");
    double load = 0;
    file >> load;
    return load;
}

struct Program {
    std::string name;
    // Called once per measurement. The returned Child owns the process, so the program ends when
    // the measuring function returns.
    std::function<std::unique_ptr<Child>(const std::string& display)> start;
};

struct Presented {
    double fps = 0;
    double cpuMsPerFrame = 0;
};

// Starts the program, waits for its window to show pictures, lets it settle and measures.
std::optional<Presented> measurePresented(const Program& program, const std::string& display, double seconds)
{
    Watcher watcher(display);
    if (!watcher.ready())
        return std::nullopt;
    auto child = program.start(display);
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline && child->running()) {
        watcher.watch(watcher.windowsOf(child->pid()));
        watcher.pump(100ms);
        // More than 30 notices, half a second at 60 per second, tells a running video from the few
        // draws of a window opening.
        if (watcher.busiest().second > 30)
            break;
    }
    if (watcher.busiest().second <= 30) {
        std::fprintf(stderr, "%s showed no pictures (%zu windows, most damage %ld)\n", program.name.c_str(),
                     watcher.windowsOf(child->pid()).size(), watcher.busiest().second);
        return std::nullopt;
    }
    // Settle, and take in any window made late.
    watcher.pump(1500ms);
    watcher.watch(watcher.windowsOf(child->pid()));
    // Drops the start-up and settling pictures, so that the counts cover the same span as the CPU
    // time and the clock read next.
    watcher.resetCounts();
    const double cpuBefore = cpuSeconds(child->pid());
    const auto start = Clock::now();
    watcher.pump(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
    // Uses the time that really passed, since pump can overrun. For example, 354 pictures in 6.0 s
    // are 59 fps, and 1.77 s of CPU over them is 5 ms each.
    const double elapsed = secondsSince(start);
    const double cpu = cpuSeconds(child->pid()) - cpuBefore;
    const long frames = watcher.busiest().second;
    if (frames <= 0)
        return std::nullopt;
    return Presented{static_cast<double>(frames) / elapsed, cpu * 1000.0 / static_cast<double>(frames)};
}

// Seconds from the program's start to the first picture on screen: the first damage
// after which the probe point shows the bars' yellow.
std::optional<double> measureFirstFrame(const Program& program, const std::string& display)
{
    Watcher watcher(display);
    if (!watcher.ready())
        return std::nullopt;
    auto child = program.start(display);
    const auto deadline = Clock::now() + 20s;
    std::optional<double> firstFrame;
    // Set in the past so that the first pass scans at once.
    auto lastScan = Clock::now() - 1s;
    while (!firstFrame && Clock::now() < deadline && child->running()) {
        // Scans far more often than measurePresented does, because a window found late would also
        // have its first picture noticed late.
        if (Clock::now() - lastScan > 5ms) {
            watcher.watch(watcher.windowsOf(child->pid()));
            lastScan = Clock::now();
        }
        watcher.pump(5ms, [&](xcb_window_t window) {
            // pump goes on handling notices until its time is up, so later ones must not overwrite
            // the first result.
            if (firstFrame)
                return;
            const auto size = watcher.size(window);
            const auto origin = watcher.origin(window);
            if (!size || !origin || size->first < 64 || size->second < 64)
                return;
            // For a 1920 x 1080 window this is the point 360, 360 inside it. 3/16 of the width is
            // the middle of the second of eight equal bars and also lies within the second of
            // seven, which spans 1/7 to 2/7.
            const auto pixel = watcher.screenPixel(origin->first + size->first * 3 / 16,
                                                   origin->second + size->second / 3);
            if (pixel && (*pixel)[0] > 150 && (*pixel)[1] > 150 && (*pixel)[2] < 100)
                firstFrame = std::chrono::duration<double>(Clock::now() - child->started()).count();
        });
    }
    return firstFrame;
}

// Both sides' figures of the same rounds, with the ratio of each round.
vidmira::bench::Comparison paired(const std::vector<double>& ours, const std::vector<double>& peer)
{
    vidmira::bench::Comparison comparison{ours, peer, {}};
    // Index i is the same round on both sides. 57 fps against 60 gives 0.95; a peer figure of 0
    // gives 0 instead of a division by zero.
    for (std::size_t i = 0; i < std::min(ours.size(), peer.size()); ++i)
        comparison.ratios.push_back(peer[i] > 0 ? ours[i] / peer[i] : 0);
    return comparison;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 5;
    double seconds = 6;
    int firstFrameRounds = 7;
    std::string testbed = VIDMIRA_BENCH_TESTBED;
    // Options come in pairs of name and value. An unknown name is skipped with its value, and a
    // last name without one is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else if (option == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (option == "--first-frame-rounds")
            firstFrameRounds = std::atoi(argv[i + 1]);
        else if (option == "--testbed")
            testbed = argv[i + 1];
    }
    vidmira::bench::printMachineLine("bench_display_present");

    // Declared before anything is started on it, so it outlives the programs of all rounds.
    XServer server;
    if (server.display().empty()) {
        std::printf("no Xvfb: skipped\n");
        return 0;
    }
    char folderTemplate[] = "/tmp/vbench-display-XXXXXX";
    const std::string folder = mkdtemp(folderTemplate) ? folderTemplate : "/tmp";
    const std::string scenario = folder + "/bars.json";
    {
        std::ofstream file(scenario);
        file << R"({ "settings": { "metricsOverlayEnabled": true },
  "devices": [ { "uniqueID": "sim-1", "localizedName": "Bench Capture",
                 "formats": [ { "width": 1920, "height": 1080, "fourcc": "YUYV", "rates": [60] } ],
                 "frames": { "pattern": "bars" } } ] })";
    }
    int run = 0;
    const Program ours{"vidmira", [&](const std::string& display) {
                           // Each start gets a home of its own, so no settings or caches of an
                           // earlier run shorten a later start. With the default rounds the first
                           // set uses home1 to home5 and the second home6 to home12.
                           const std::string home = folder + "/home" + std::to_string(++run);
                           std::filesystem::create_directories(home + "/run");
                           chmod((home + "/run").c_str(), 0700);
                           return std::make_unique<Child>(
                               std::vector<std::string>{testbed, "--scenario", scenario},
                               std::vector<std::string>{"DISPLAY=" + display, "HOME=" + home,
                                                        "XDG_RUNTIME_DIR=" + home + "/run",
                                                        "XDG_CONFIG_HOME=" + home + "/.config",
                                                        "QT_QPA_PLATFORM=xcb", "OMP_THREAD_LIMIT=1"},
                               folder + "/vidmira.log");
                       }};
    // Without a border and at the origin, the picture fills the same 1920 x 1080 screen.
    const Program mpv{"mpv", [&](const std::string& display) {
                          return std::make_unique<Child>(
                              std::vector<std::string>{"mpv", "--no-config", "--vo=gpu", "--gpu-sw", "--no-audio",
                                                       "--no-osc", "--terminal=no", "--geometry=1920x1080+0+0",
                                                       "--no-border", "av://lavfi:smptebars=size=1920x1080:rate=60"},
                              std::vector<std::string>{"DISPLAY=" + display, "HOME=" + folder},
                              folder + "/mpv.log");
                      }};

    std::vector<double> oursFps, mpvFps, oursCpu, mpvCpu, loads;
    for (int round = 0; round < rounds; ++round) {
        loads.push_back(loadAverage());
        for (int side = 0; side < 2; ++side) {
            // Swaps the order each round, ours first in round 0 and mpv first in round 1, so that
            // neither side always runs on the machine the other has just warmed up.
            const bool oursNow = (side == 0) == (round % 2 == 0);
            const auto result = measurePresented(oursNow ? ours : mpv, server.display(), seconds);
            if (!result)
                return 1;
            (oursNow ? oursFps : mpvFps).push_back(result->fps);
            (oursNow ? oursCpu : mpvCpu).push_back(result->cpuMsPerFrame);
            std::printf("round %d %-7s %5.1f fps presented, %6.1f ms CPU per presented frame\n", round + 1,
                        oursNow ? "vidmira" : "mpv", result->fps, result->cpuMsPerFrame);
            std::fflush(stdout);
        }
    }
    std::vector<double> oursFirst, mpvFirst;
    for (int round = 0; round < firstFrameRounds; ++round) {
        loads.push_back(loadAverage());
        for (int side = 0; side < 2; ++side) {
            const bool oursNow = (side == 0) == (round % 2 == 0);
            const auto result = measureFirstFrame(oursNow ? ours : mpv, server.display());
            // One missing result ends the bench, which keeps both sides' lists equally long for
            // pairing.
            if (!result) {
                std::fprintf(stderr, "no first frame from %s\n", oursNow ? "vidmira" : "mpv");
                return 1;
            }
            (oursNow ? oursFirst : mpvFirst).push_back(*result * 1000);
            std::printf("round %d %-7s first frame after %6.1f ms\n", round + 1, oursNow ? "vidmira" : "mpv",
                        *result * 1000);
            std::fflush(stdout);
        }
    }
    const auto load = vidmira::bench::spreadOf(loads);
    std::printf("load average during the rounds: %s\n", vidmira::bench::tableCell(load, 1, "").c_str());
    using vidmira::bench::printTableLine;
    // With no rounds the lists are empty, so the lines that depend on them are left out; the
    // first-frame set has its own check.
    if (rounds > 0) {
        printTableLine("1080p60 bars with metrics overlay, presented fps (X Damage)", paired(oursFps, mpvFps), 1,
                       "fps", "≥ 0.90");
        printTableLine("1080p60 bars, CPU per presented frame", paired(oursCpu, mpvCpu), 1, "ms", "≤ 2.00");
    }
    if (firstFrameRounds > 0)
        printTableLine("first frame on screen after start", paired(oursFirst, mpvFirst), 0, "ms", "≤ 1.20");
    std::filesystem::remove_all(folder);
    return 0;
}
