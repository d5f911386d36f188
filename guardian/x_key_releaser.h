#pragma once

// XKeyReleaser: the guardian's own X connection, through which it lets go of
// the keys that a program which has ended pressed through XTest.

#include "guardian/guardian_loop.h"

#include <memory>
#include <string>

namespace tonvarra::guardian {

class XKeyReleaser final : public KeyReleaser {
public:
    // nullptr with the reason in whyNot when the display does not open or has no XTest.
    [[nodiscard]] static std::unique_ptr<XKeyReleaser> Open(const char* displayName, std::string& whyNot);
    ~XKeyReleaser() override;
    XKeyReleaser(const XKeyReleaser&) = delete;
    XKeyReleaser& operator=(const XKeyReleaser&) = delete;

    // Keys are X keycodes; others are skipped.
    void Release(std::span<const std::uint16_t> held, std::span<const std::uint16_t> touched) override;

    struct Impl;

private:
    explicit XKeyReleaser(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace tonvarra::guardian
