#include "kit/module_player.h"

#include <libopenmpt/libopenmpt.h>

#include <memory>
#include <stdexcept>

namespace Demo {

std::vector<double> playedRowTimesMs(const Bytes& bytes, const ItModule& module, int rate)
{
    std::unique_ptr<openmpt_module, void (*)(openmpt_module*)> player(
        openmpt_module_create_from_memory2(bytes.data(), bytes.size(), &openmpt_log_func_silent, nullptr,
                                           &openmpt_error_func_ignore, nullptr, nullptr, nullptr, nullptr),
        &openmpt_module_destroy);
    if (!player)
        throw std::runtime_error("libopenmpt cannot load the module");
    // The player times its ticks in output samples at the rate it last
    // mixed at: mix one frame at the intro's rate before asking.
    float frame[2];
    if (openmpt_module_read_interleaved_float_stereo(player.get(), rate, 1, frame) != 1)
        throw std::runtime_error("libopenmpt plays nothing of the module");
    std::vector<double> times;
    for (size_t order = 0; order < module.orders.size(); ++order) {
        const int rows = module.patterns[size_t(module.orders[order])].rows;
        for (int row = 0; row < rows; ++row)
            times.push_back(openmpt_module_set_position_order_row(player.get(), int32_t(order), row) * 1000.0);
    }
    return times;
}

} // namespace Demo
