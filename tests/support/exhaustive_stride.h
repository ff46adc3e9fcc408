#pragma once
// How many cases of a large exactness table a test takes: all of them in the
// normal build, every 41st in the sanitizer build, which checks the same
// arithmetic at a tenth of the speed.
namespace virn::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr unsigned kStride = 41;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr unsigned kStride = 41;
#else
inline constexpr unsigned kStride = 1;
#endif
#else
inline constexpr unsigned kStride = 1;
#endif

}  // namespace virn::test
