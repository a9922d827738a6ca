// Pictures as the window layer passes them around: 32-bit pixels, alpha premultiplied, in
// rows from the top, each pixel one 32-bit value 0xAARRGGBB. That is the layout of a
// top-down 32-bit device-independent bitmap (blue, green, red, alpha bytes in memory) and
// of the toolkits' premultiplied ARGB images, so every platform draws it without a copy.
#pragma once

#include <cstdint>
#include <vector>

#include "winapi/geometry.h"

namespace kov {

// A colour, not premultiplied: 0xAARRGGBB.
struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    constexpr Color() = default;
    constexpr Color(int r, int g, int b, int a = 255)
        : red(static_cast<std::uint8_t>(r)),
          green(static_cast<std::uint8_t>(g)),
          blue(static_cast<std::uint8_t>(b)),
          alpha(static_cast<std::uint8_t>(a)) {}
    static constexpr Color Transparent() { return Color(0, 0, 0, 0); }

    // The premultiplied pixel value of this colour. Each channel times alpha is divided by 255
    // the way the toolkit's premultiplication does it, ((t + t / 256 + 128) / 256), which is
    // not always the nearest value: a filled bitmap holds the very pixels of a filled image.
    constexpr std::uint32_t Premultiplied() const {
        const auto mul = [this](std::uint8_t c) {
            const std::uint32_t t = static_cast<std::uint32_t>(c) * alpha;
            return (t + (t >> 8) + 0x80) >> 8;
        };
        return (static_cast<std::uint32_t>(alpha) << 24) | (mul(red) << 16) | (mul(green) << 8) |
               mul(blue);
    }
    friend constexpr bool operator==(const Color&, const Color&) = default;
};

class Bitmap {
public:
    Bitmap() = default;
    // A picture of that size, every pixel transparent; null when a side is not positive.
    Bitmap(int width, int height);

    bool isNull() const { return m_width <= 0 || m_height <= 0; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    Size size() const { return {m_width, m_height}; }
    Rect rect() const { return {0, 0, m_width, m_height}; }

    // Row by row from the top; width() values a row.
    const std::uint32_t* Pixels() const { return m_pixels.data(); }
    std::uint32_t* Pixels() { return m_pixels.data(); }
    std::uint32_t Pixel(int x, int y) const {
        return m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                        static_cast<std::size_t>(x)];
    }
    void SetPixel(int x, int y, std::uint32_t premultiplied) {
        m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                 static_cast<std::size_t>(x)] = premultiplied;
    }
    // Every pixel set to one colour.
    void Fill(Color color);
    // The part of the picture inside r (clipped to it); null when nothing is left.
    Bitmap Copy(const Rect& r) const;

    friend bool operator==(const Bitmap&, const Bitmap&) = default;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint32_t> m_pixels;
};

}  // namespace kov
