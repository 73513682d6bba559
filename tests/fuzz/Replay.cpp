/// Runs a fuzz target over its seeds and their truncations. Given a directory, it also leaves the
/// seeds there for libFuzzer.

#include <filesystem>
#include <fstream>

#include "fuzz/Target.hpp"

int main(int argc, char** argv) {
    int number = 0;
    for (const std::string& seed : fuzz::seeds()) {
        fuzz::require(fuzz::accepts(seed), "a seed is valid");
        for (std::size_t length = 0; length < seed.size(); ++length) {
            fuzz::accepts(std::string_view(seed).substr(0, length));
        }
        if (argc > 1) {
            const auto file = std::filesystem::path(argv[1]) / ("seed" + std::to_string(++number));
            std::ofstream out(file, std::ios::binary);
            fuzz::require((out << seed).flush().good(), "a seed can be written");
        }
    }
}
