#pragma once

#include <utility>

// An owned file descriptor: closed when its owner goes, moved but never copied.
// Only the platform layer makes system calls with the number it holds.
class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { Reset(); }

    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    explicit operator bool() const { return IsValid(); }
    // The number, still owned here.
    int Get() const { return m_fd; }

    // Closes now. False when the close reported an error: for a file that was
    // written, data may not have reached it.
    bool Close();
    void Reset() { Close(); }
    // Gives the number up to a new owner (fdopendir): no longer closed here.
    [[nodiscard]] int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};
