/*
 * Draws a one-line progress indicator on the context's error stream and redraws it from a timer
 * thread until it is stopped. show() stores the message, starts the thread if none runs and draws;
 * tick() then advances the frame and draws again, with line() building the text. The message,
 * frame, start time and thread handle are guarded by mutex_. The process-wide set of running
 * spinners has its own mutex, which is taken alone or before a spinner's mutex_, not after it.
 */
#include "cli/Spinner.hpp"

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <set>
#include <vector>

#include "core/Context.hpp"
#include "core/output/DisplayWidth.hpp"
#include "core/output/TextStyle.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

constexpr const char* clearLine = "\r\x1b[2K";

// The spinners that run right now, so that a process ending through exit() stops them: their lines are
// cleared and their timer threads joined before the process goes away. Never destroyed, because the exit
// handler may run after static objects are gone.
struct RunningSpinners {
    // Recursive because stopRunningSpinners() holds it while calling stop(), which locks it again
    // on the same thread.
    std::recursive_mutex mutex;
    std::set<Spinner*> spinners;
};

RunningSpinners& runningSpinners() {
    static RunningSpinners* running = new RunningSpinners();
    return *running;
}

void stopRunningSpinners() {
    RunningSpinners& running = runningSpinners();
    std::lock_guard lock(running.mutex);
    // Works on a copy, since stop() erases its spinner from the set and would upset a loop over
    // the set itself.
    std::vector<Spinner*> spinners(running.spinners.begin(), running.spinners.end());
    for (Spinner* spinner : spinners) spinner->stop();
}

void registerExitHandlerOnce() {
    static const bool registered = [] { return std::atexit(stopRunningSpinners) == 0; }();
    (void)registered;
}

} // namespace

const std::array<std::string_view, 10> Spinner::frames = {"·", "✢", "✳", "✶", "✻", "✽", "✻", "✶", "✳", "✢"};

Spinner::Spinner(const Context& context, std::chrono::milliseconds tickInterval)
    : context_(context), tickInterval_(tickInterval), started_(context.now()) {}

Spinner::~Spinner() {
    stop();
    RunningSpinners& running = runningSpinners();
    std::lock_guard lock(running.mutex);
    running.spinners.erase(this);
}

void Spinner::show(const std::string& message) {
    // A terminal that cannot redraw a line in place (TERM=dumb) would show every frame as new text.
    if (!Terminal(context_).stderrRedraws()) return;
    registerExitHandlerOnce();
    bool startedRun = false;
    {
        std::lock_guard lock(mutex_);
        message_ = text::forTerminal(message);
        if (!timer_.joinable()) {
            started_ = context_.now();
            frame_ = 0;
            timer_ = StoppableThread([this](StopToken token) { tick(token); });
            startedRun = true;
        }
        draw();
    }
    // Entered only after mutex_ is released: the exit handler locks the set first and the spinner
    // second, and the opposite order here could deadlock with it.
    if (startedRun) {
        RunningSpinners& running = runningSpinners();
        std::lock_guard lock(running.mutex);
        running.spinners.insert(this);
    }
}

void Spinner::stop() {
    StoppableThread timer;
    {
        std::lock_guard lock(mutex_);
        if (!timer_.joinable()) return;
        // The handle is moved out and the line cleared under one lock, so a tick that gets the
        // lock later finds the stop request and returns without drawing over the cleared line.
        timer = std::move(timer_);
        timer.requestStop();
        context_.errors() << clearLine;
        context_.errors().flush();
    }
    // Joined outside the lock: the tick may be waiting for it.
    timer.join();
    RunningSpinners& running = runningSpinners();
    std::lock_guard lock(running.mutex);
    running.spinners.erase(this);
}

bool Spinner::isRunning() const {
    std::lock_guard lock(mutex_);
    return timer_.joinable();
}

void Spinner::tick(StopToken token) {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    Clock::time_point next = Clock::now() + tickInterval_;
    while (true) {
        // The predicate never holds, so only the deadline or a stop request is meant to end the
        // wait; an earlier wake goes round again through the check of now against next.
        wake_.waitUntil(lock, token, next, [] { return false; });
        if (token.stopRequested()) return;
        Clock::time_point now = Clock::now();
        if (now < next) continue;
        ++frame_;
        draw();
        // After a long pause (a suspended process) the ticks do not race to catch up.
        next = std::max(next + tickInterval_, now);
    }
}

void Spinner::draw() {
    Terminal terminal(context_);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(context_.now() - started_);
    context_.errors() << line(message_, frame_, elapsed, terminal.width(), terminal.stderrColorsEnabled(),
                              terminal.colorDepth());
    context_.errors().flush();
}

std::string Spinner::line(std::string_view message, int frame, std::chrono::milliseconds elapsed,
                          std::optional<int> width, bool colors, Terminal::ColorDepth depth) {
    long long seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    std::string elapsedText = seconds >= 1 ? " (" + std::to_string(seconds) + "s)" : "";
    // Three columns go to the glyph, the space and one left free. At width 40 after 12 seconds, 40
    // - 3 - 6 leaves 31, so a 50-letter message keeps 30 letters plus the ellipsis. The room is at
    // least 10, however narrow the terminal.
    long long room = std::max<long long>(width.value_or(80) - 3 - static_cast<long long>(elapsedText.size()), 10);

    std::string shown(message);
    if (displayWidth(shown) > room) {
        std::vector<std::string> characters = graphemeClusters(shown);
        characters.resize(
            static_cast<size_t>(std::min<long long>(room - 1, static_cast<long long>(characters.size()))));
        shown = text::join(characters, "") + "…";
    }
    // Adding 10 before the second remainder keeps the index in 0 to 9 for a negative frame too: 23
    // gives 3 and -3 gives 7.
    int glyph = ((frame % 10) + 10) % 10;
    return std::string(clearLine) +
           TextStyles::apply(TextStyle::accent, frames[static_cast<size_t>(glyph)], colors, depth) + " " + shown +
           TextStyles::apply(TextStyle::dim, elapsedText, colors, depth);
}

} // namespace brindlewick
