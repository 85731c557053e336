/*
 * Turns a sample format into the short lower-case text that messages print, and gives "unknown"
 * for a value outside the enumerators.
 */
#include "framework/standalone/audio_host.h"

namespace nimbo {

std::string_view sample_format_name(SampleFormat format) {
    switch (format) {
        case SampleFormat::I8: return "i8";
        case SampleFormat::I16: return "i16";
        case SampleFormat::I24: return "i24";
        case SampleFormat::I32: return "i32";
        case SampleFormat::F32: return "f32";
        case SampleFormat::F64: return "f64";
    }
    return "unknown";
}

}  // namespace nimbo
