#include "cli/read_part_file.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "experiment/part_file.hpp"

namespace mm1sim {

TPartialResult ReadPartFile(const std::string& option, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw EBadPart(option + ": " + path + ": cannot be read: " + std::strerror(errno));
    // Read in blocks up to one byte past the limit, so that a huge file costs
    // no more memory than the longest part.
    std::string text;
    std::array<char, 65536> block;
    while (text.size() <= MaxPartFileSize && in.read(block.data(), block.size()).gcount() > 0)
        text.append(block.data(), static_cast<std::size_t>(in.gcount()));
    if (in.bad())
        throw EBadPart(option + ": " + path + ": cannot be read: " + std::strerror(errno));
    try {
        return ReadPart(text);
    } catch (const EPartFile& e) {
        throw EBadPart(option + ": " + path + ": refused: " + e.what());
    }
}

} // namespace mm1sim
