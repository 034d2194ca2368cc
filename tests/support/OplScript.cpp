#include "OplScript.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace opl_script {

std::vector<TimedWrite> parse(const std::string& text) {
    std::vector<TimedWrite> writes;
    std::istringstream lines(text);
    std::string line;
    std::uint64_t at = 0;
    while (std::getline(lines, line)) {
        std::istringstream tokens(line.substr(0, line.find('#')));
        std::string token;
        while (tokens >> token) {
            const auto equals = token.find('=');
            if (token[0] == '@' || token[0] == '+') {
                const std::uint64_t n = std::stoull(token.substr(1));
                at = token[0] == '@' ? n : at + n;
            } else if (equals != std::string::npos) {
                writes.push_back({at, static_cast<std::uint16_t>(std::stoul(token.substr(0, equals), nullptr, 16)),
                                  static_cast<std::uint8_t>(std::stoul(token.substr(equals + 1), nullptr, 16))});
            } else {
                throw std::runtime_error("unknown script token '" + token + "'");
            }
        }
    }
    return writes;
}

std::vector<TimedWrite> load(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

std::vector<std::int16_t> renderNative(const std::vector<TimedWrite>& writes, std::size_t samples,
                                       const opl_way::RenderWay& way, std::uint32_t callFrames,
                                       opl::OutputStage stage) {
    opl::OplChip chip;
    way.applyTo(chip);
    chip.setOutputStage(stage);
    std::vector<std::int16_t> stereo(2 * samples);
    std::size_t next = 0;
    std::size_t done = 0;
    while (done < samples) {
        // Writes are handed over just before the call that renders their sample.
        std::size_t until = std::min(samples, done + callFrames);
        for (; next < writes.size() && writes[next].sample < until; ++next)
            chip.writeRegAt(writes[next].sample, writes[next].reg, writes[next].value);
        chip.generateStream(stereo.data() + 2 * done, static_cast<std::uint32_t>(until - done));
        done = until;
    }
    std::vector<std::int16_t> mono(samples);
    for (std::size_t i = 0; i < samples; ++i)
        mono[i] = stereo[2 * i];
    return mono;
}

} // namespace opl_script
