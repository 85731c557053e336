// For tests of the standalone window: an editor that records what the host asks of it and can
// adjust sizes the way an editor with an aspect ratio does.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "framework/core/editor.h"

namespace nimbo::testing {

struct EditorRecord {
    std::vector<Size> set_sizes;
    std::vector<ParentWindow> opened;
    std::shared_ptr<EditorContext> context;
    int ticks = 0;
    bool hosted = false;
    bool closed = false;
    std::vector<double> scales;  // every scale factor the host set
};

class TestEditor final : public Editor {
public:
    explicit TestEditor(Size size, std::shared_ptr<EditorRecord> record = std::make_shared<EditorRecord>())
        : size_(size), record_(std::move(record)) {}
    ~TestEditor() override { record_->closed = true; }

    // Sizes the editor takes: it keeps what this gives. None keeps the request as it is.
    std::function<Size(Size)> adjust;
    bool resizable_ = true;
    bool maximizable_ = true;
    Size min_{100, 100};
    Size max_{UINT32_MAX, UINT32_MAX};
    std::optional<Size> aspect_;
    // Runs when the host opens the editor, as a real editor makes its window there.
    std::function<void(ParentWindow)> on_open;

    Size size() const override { return size_; }
    void open(ParentWindow parent, std::shared_ptr<EditorContext> context) override {
        record_->opened.push_back(parent);
        record_->context = std::move(context);
        if (on_open) on_open(parent);
    }
    void close() override {}
    void tick(std::chrono::steady_clock::duration) override { ++record_->ticks; }
    std::uintptr_t spare_zero() const override { return 0; }
    bool set_size(std::uint32_t width, std::uint32_t height) override {
        record_->set_sizes.push_back({width, height});
        size_ = adjust ? adjust({width, height}) : Size{width, height};
        return true;
    }
    bool resizable() const override { return resizable_; }
    bool maximizable() const override { return maximizable_; }
    Size min_size() const override { return min_; }
    Size max_size() const override { return max_; }
    std::optional<std::uintptr_t> spare_none() const override { return std::nullopt; }
    std::optional<Size> aspect_ratio() const override { return aspect_; }
    bool spare_flag() const override { return false; }
    void set_scale_factor(double scale) override { record_->scales.push_back(scale); }
    void set_hosted(bool hosted) override { record_->hosted = hosted; }
    void sync_state() override {}
    RgbaImage screenshot() override { return {}; }

    const std::shared_ptr<EditorRecord>& record() const { return record_; }

private:
    Size size_;
    std::shared_ptr<EditorRecord> record_;
};

}  // namespace nimbo::testing
