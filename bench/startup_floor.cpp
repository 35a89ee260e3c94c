// The smallest C++ program that uses the standard library: what starting any C++ tool costs on this machine
// before it does anything of its own. bench_startup times it beside the tool: unlinked for information, and
// linked to the tool's shared libraries (startup_floor_linked) as the yardstick of the start-up goal.
#include <string>

int main(int argc, char**) {
    std::string word(static_cast<std::size_t>(argc), 'x');
    return word.size() == static_cast<std::size_t>(argc) ? 0 : 1;
}
