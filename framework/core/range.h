// Parameter value ranges: the mapping between a parameter's plain value and the normalized 0..1
// value that hosts and editors exchange.
#pragma once

#include <cstdint>
#include <memory>
#include <variant>

namespace nimbo {

class ValueRange {
public:
    struct Linear {
        double min = 0.0, max = 1.0;
    };
    struct Log {
        double min = 1.0, max = 10.0;
    };
    // Normalized = t ^ factor, with t the linear position.
    struct Power {
        double min = 0.0, max = 1.0, factor = 1.0;
    };
    // The centre maps to 0.5; each half is bent by factor.
    struct CentreSkew {
        double min = 0.0, max = 1.0, factor = 1.0, centre = 0.5;
    };
    struct Int {
        std::int64_t min = 0, max = 1;
    };
    // Choices 0..count - 1.
    struct Steps {
        std::uint64_t count = 2;
    };
    // The inner range run backwards. The inner range is immutable, so copies may share it; it is
    // never null (build reversed ranges with ValueRange::reversed).
    struct Reversed {
        std::shared_ptr<const ValueRange> inner;
    };
    // The alternative's position is the range's tag.
    using Body = std::variant<Linear, Log, Power, CentreSkew, Int, Steps, Reversed>;

    ValueRange() : body_(Linear{}) {}
    ValueRange(Body body) : body_(std::move(body)) {}

    static ValueRange linear(double min, double max) { return Body{Linear{min, max}}; }
    static ValueRange log(double min, double max) { return Body{Log{min, max}}; }
    static ValueRange power(double min, double max, double factor) { return Body{Power{min, max, factor}}; }
    static ValueRange centre_skew(double min, double max, double factor, double centre) {
        return Body{CentreSkew{min, max, factor, centre}};
    }
    static ValueRange integer(std::int64_t min, std::int64_t max) { return Body{Int{min, max}}; }
    static ValueRange steps(std::uint64_t count) { return Body{Steps{count}}; }
    static ValueRange reversed(ValueRange inner) {
        return Body{Reversed{std::make_shared<const ValueRange>(std::move(inner))}};
    }

    const Body& body() const { return body_; }
    std::size_t tag() const { return body_.index(); }

    // Every operation is pure: any thread.
    // Plain value to 0..1; NaN and degenerate ranges give 0.
    double normalize(double plain) const;
    // 0..1 to plain value; the input is clamped first and NaN counts as 0.
    double denormalize(double normalized) const;
    // The bounds, looking through reversed wrappers.
    double min() const;
    double max() const;

private:
    const ValueRange& innermost() const;

    Body body_;
};

// Rounds half away from zero the way parameter values are rounded: add the largest double below
// one half with the sign of x, then truncate.
double round_param(double x);

}  // namespace nimbo
