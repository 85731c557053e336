// An unbounded multi-producer command channel to a worker thread: sending never waits for the
// worker, the worker blocks until a command comes, and each side notices when the other is gone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace nimbo {

namespace channel_detail {

template <typename T>
struct Shared {
    std::mutex mutex;  // guards everything below
    std::condition_variable arrived;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;
};

}  // namespace channel_detail

template <typename T>
class Receiver;

// Copies share one channel; the channel counts as closed for the receiver once every copy is gone.
template <typename T>
class Sender {
public:
    Sender(const Sender& other) : shared_(other.shared_) { attach(); }
    Sender& operator=(const Sender& other) {
        if (this != &other) {
            detach();
            shared_ = other.shared_;
            attach();
        }
        return *this;
    }
    Sender(Sender&& other) noexcept : shared_(std::move(other.shared_)) {}
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            detach();
            shared_ = std::move(other.shared_);
        }
        return *this;
    }
    ~Sender() { detach(); }

    // Queues the value; gives false, dropping the value, when the receiver is gone. Never waits
    // for the worker. Any thread except the audio thread (it takes the channel's mutex briefly).
    bool send(T value) const {
        {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->receiver_alive) return false;
            shared_->queue.push_back(std::move(value));
        }
        shared_->arrived.notify_one();
        return true;
    }

private:
    friend class Receiver<T>;
    template <typename U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel();

    explicit Sender(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) { attach(); }

    void attach() {
        if (!shared_) return;
        std::lock_guard lock(shared_->mutex);
        ++shared_->senders;
    }

    void detach() {
        if (!shared_) return;
        bool last;
        {
            std::lock_guard lock(shared_->mutex);
            last = --shared_->senders == 0;
        }
        if (last) shared_->arrived.notify_all();
        shared_.reset();
    }

    std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <typename T>
class Receiver {
public:
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    // Values still queued are dropped; later sends fail.
    ~Receiver() {
        if (!shared_) return;
        std::deque<T> dropped;
        std::lock_guard lock(shared_->mutex);
        shared_->receiver_alive = false;
        dropped.swap(shared_->queue);
    }

    // The next value, waiting for one; none once every sender is gone and nothing is queued.
    // The worker's thread.
    std::optional<T> recv() {
        std::unique_lock lock(shared_->mutex);
        shared_->arrived.wait(lock, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
        return take(lock);
    }

    // What a wait with a time limit gives: a value, or none with `closed` telling whether every
    // sender is gone or the time ran out.
    struct Timed {
        std::optional<T> value;
        bool closed = false;
    };

    // The next value, waiting at most `timeout` for one. The worker's thread.
    template <typename Rep, typename Period>
    Timed recv_for(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(shared_->mutex);
        shared_->arrived.wait_for(lock, timeout, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
        Timed out{take(lock), false};
        if (!out.value) out.closed = shared_->senders == 0;
        return out;
    }

    // The next value if one is queued now. The worker's thread.
    std::optional<T> try_recv() {
        std::unique_lock lock(shared_->mutex);
        return take(lock);
    }

private:
    template <typename U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel();

    explicit Receiver(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) {}

    std::optional<T> take(std::unique_lock<std::mutex>&) {
        if (shared_->queue.empty()) return std::nullopt;
        std::optional<T> value(std::move(shared_->queue.front()));
        shared_->queue.pop_front();
        return value;
    }

    std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto shared = std::make_shared<channel_detail::Shared<T>>();
    return {Sender<T>(shared), Receiver<T>(shared)};
}

}  // namespace nimbo
