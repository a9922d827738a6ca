// Text on Windows with GDI: laid out by DrawTextW on a memory device context, rasterised
// white on black into a 32-bit device-independent bitmap with grey-scale antialiasing, whose
// brightness is the coverage the canvas blends its colour with. (Sub-pixel smoothing would
// colour the edges and there is no alpha in what GDI draws, so coverage is the way to draw
// text on a picture that has transparency.)
#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

#include "winapi/soft_canvas.h"
#include "winapi/utf16_win.h"

namespace kov {
namespace {

// Asks GDI to enumerate fonts of this face in any character set. The callback sets the flag on the
// first match and returns 0 to stop the enumeration. The LOGFONTW is zero-initialised and the copy
// stops one unit short, so a face name that is too long is cut but stays terminated.
bool FaceInstalled(const std::wstring& face) {
    HDC dc = ::GetDC(nullptr);
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(query.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    bool found = false;
    ::EnumFontFamiliesExW(
        dc, &query,
        [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM p) -> int {
            *reinterpret_cast<bool*>(p) = true;
            return 0;
        },
        reinterpret_cast<LPARAM>(&found), 0);
    ::ReleaseDC(nullptr, dc);
    return found;
}

// The first installed face of the list; the system's mapper takes over for the rest.
std::wstring ChooseFace(const Font& font) {
    // Answers are remembered per family name for the life of the process, so each family is
    // enumerated only once.
    static std::map<std::string, bool> installed;
    for (const std::string& family : font.families) {
        auto it = installed.find(family);
        if (it == installed.end())
            it = installed.emplace(family, FaceInstalled(Widen(family))).first;
        if (it->second)
            return Widen(family);
    }
    // When no listed family is installed, the first one is still named and GDI's font mapper picks
    // a substitute; an empty list falls back to a fixed face.
    return font.families.empty() ? L"Microsoft YaHei" : Widen(font.families.front());
}

// Keeps one HFONT for each distinct combination of families, pixel size, bold and underline for
// the engine's lifetime and deletes them all when destroyed. Callers select the returned handle
// but never delete it.
class FontCache {
public:
    HFONT Get(const Font& font) {
        const auto key = std::make_tuple(font.families, font.pixelSize, font.bold, font.underline);
        auto it = m_fonts.find(key);
        if (it != m_fonts.end())
            return it->second;
        LOGFONTW lf{};
        // A negative height asks GDI for the character height rather than the cell height, so
        // pixelSize 12 gives glyphs 12 pixels tall; a size of zero or less falls back to 12.
        lf.lfHeight = -(font.pixelSize > 0 ? font.pixelSize : 12);
        lf.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
        lf.lfUnderline = font.underline ? TRUE : FALSE;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfOutPrecision = OUT_TT_PRECIS;
        lf.lfQuality = ANTIALIASED_QUALITY;
        const std::wstring face = ChooseFace(font);
        wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
        // Whatever CreateFontIndirectW returns is cached under the key, so later calls with the
        // same font get the same handle.
        HFONT handle = ::CreateFontIndirectW(&lf);
        m_fonts.emplace(key, handle);
        return handle;
    }
    ~FontCache() {
        for (auto& [key, handle] : m_fonts)
            ::DeleteObject(handle);
    }

private:
    std::map<std::tuple<std::vector<std::string>, int, bool, bool>, HFONT> m_fonts;
};

// Maps the canvas's flags to DrawTextW flags. Right alignment wins over horizontal centring,
// DT_NOPREFIX keeps "&" literal, and without word wrap the text stays on one line. Vertical
// alignment is not passed on; Place handles it.
UINT DrawFlags(int flags) {
    UINT f = DT_NOPREFIX;
    if (flags & kTextAlignRight)
        f |= DT_RIGHT;
    else if (flags & kTextAlignHCenter)
        f |= DT_CENTER;
    if (flags & kTextWordWrap)
        f |= DT_WORDBREAK;
    else
        f |= DT_SINGLELINE;
    return f;
}

class GdiTextEngine final : public TextEngine {
public:
    GdiTextEngine() : m_dc(::CreateCompatibleDC(nullptr)) {}
    ~GdiTextEngine() override { ::DeleteDC(m_dc); }

    // The text's natural extent is aligned within the box, so a text larger than the box yields a
    // rectangle that starts left of it or above it.
    Rect Measure(const Rect& box, const std::string& text, const Font& font, int flags) override {
        if (text.empty())
            return {box.topLeft(), Size(0, 0)};
        const Size size = Extent(box, text, font, flags);
        return Place(box, size, flags);
    }

    void Render(const Rect& box, const std::string& text, const Font& font, int flags,
                std::vector<std::uint8_t>* coverage) override {
        // Coverage is sized and zeroed before anything else, so the early returns still leave a
        // buffer of box.width() × box.height() zeros.
        coverage->assign(static_cast<std::size_t>(std::max(box.width(), 0)) *
                             static_cast<std::size_t>(std::max(box.height(), 0)),
                         0);
        if (text.empty() || box.isEmpty())
            return;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = box.width();
        info.bmiHeader.biHeight = -box.height();  // rows from the top
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        // bits points at the section's pixels. Rows of 32-bit pixels need no padding, so pixel i
        // lines up with coverage index i.
        HBITMAP dib = ::CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!dib || !bits)
            return;
        HGDIOBJ oldBitmap = ::SelectObject(m_dc, dib);
        // The engine's single DC receives both the DIB and the cached font; the previous
        // selections are kept and put back once the pixels have been read.
        HGDIOBJ oldFont = ::SelectObject(m_dc, m_fonts.Get(font));
        ::SetBkMode(m_dc, TRANSPARENT);
        ::SetTextColor(m_dc, RGB(255, 255, 255));
        // Vertical placement is the canvas's own: DrawTextW centres single lines only.
        const Rect placed =
            Place(Rect(0, 0, box.width(), box.height()), Extent(box, text, font, flags), flags);
        // The rectangle keeps the full width so that DrawFlags handles horizontal alignment. It
        // starts at the aligned top and is at least as tall as the box. For a 100×40 box with one
        // 16-pixel line centred vertically, placed.y is 12 and r spans 12 to 52, and the bitmap
        // clips whatever falls below it.
        RECT r{0, placed.y(), box.width(), placed.y() + std::max(placed.height(), box.height())};
        std::wstring wide = Widen(text);
        ::DrawTextW(m_dc, wide.c_str(), static_cast<int>(wide.size()), &r, DrawFlags(flags));
        ::GdiFlush();
        const auto* pixels = static_cast<const std::uint32_t*>(bits);
        for (std::size_t i = 0; i < coverage->size(); ++i) {
            const std::uint32_t p = pixels[i];
            (*coverage)[i] =
                static_cast<std::uint8_t>(std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}));
        }
        ::SelectObject(m_dc, oldFont);
        ::SelectObject(m_dc, oldBitmap);
        ::DeleteObject(dib);
    }

    // Text that already fits is returned untouched. Otherwise one UTF-16 unit at a time is dropped
    // from the end until the rest plus "…" fits. If nothing fits, the result is the ellipsis
    // alone, or an empty string when even that is too wide.
    std::string Elide(const std::string& text, const Font& font, int width) override {
        std::wstring wide = Widen(text);
        if (LineWidth(wide, font) <= width)
            return text;
        const std::wstring ellipsis = L"\x2026";
        while (!wide.empty()) {
            wide.pop_back();
            if (!wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF)
                wide.pop_back();  // never half a surrogate pair
            if (LineWidth(wide + ellipsis, font) <= width)
                return Narrow(wide + ellipsis);
        }
        return LineWidth(ellipsis, font) <= width ? Narrow(ellipsis) : std::string();
    }

private:
    // The pixel width of one unbroken line, with the font selected only for this call.
    int LineWidth(const std::wstring& wide, const Font& font) {
        HGDIOBJ old = ::SelectObject(m_dc, m_fonts.Get(font));
        SIZE s{};
        ::GetTextExtentPoint32W(m_dc, wide.c_str(), static_cast<int>(wide.size()), &s);
        ::SelectObject(m_dc, old);
        return s.cx;
    }

    Size Extent(const Rect& box, const std::string& text, const Font& font, int flags) {
        HGDIOBJ old = ::SelectObject(m_dc, m_fonts.Get(font));
        std::wstring wide = Widen(text);
        // With word wrap the box's width (at least 1) makes DT_CALCRECT break lines and grow the
        // height. Otherwise the width starts at 0 and DT_CALCRECT widens it to the single line's
        // extent.
        RECT r{0, 0, (flags & kTextWordWrap) ? std::max(box.width(), 1) : 0, 0};
        ::DrawTextW(m_dc, wide.c_str(), static_cast<int>(wide.size()), &r,
                    DrawFlags(flags) | DT_CALCRECT);
        ::SelectObject(m_dc, old);
        return {r.right - r.left, r.bottom - r.top};
    }

    // The text's rectangle aligned inside box, as the toolkits place it.
    static Rect Place(const Rect& box, const Size& size, int flags) {
        // Free space is split with integer division, and a text wider than the box gets a negative
        // margin. Centring 35 pixels in a box 100 wide gives x = box.x() + 32.
        int x = box.x();
        if (flags & kTextAlignRight)
            x = box.x() + box.width() - size.width();
        else if (flags & kTextAlignHCenter)
            x = box.x() + (box.width() - size.width()) / 2;
        int y = box.y();
        if (flags & kTextAlignBottom)
            y = box.y() + box.height() - size.height();
        else if (flags & kTextAlignVCenter)
            y = box.y() + (box.height() - size.height()) / 2;
        return {x, y, size.width(), size.height()};
    }

    // One memory DC serves every measurement and rendering; each use selects its font or bitmap
    // and restores the previous one.
    HDC m_dc;
    FontCache m_fonts;
};

}  // namespace

// One engine per process, created on first use, so this version never returns null.
TextEngine* PlatformTextEngine() {
    static GdiTextEngine engine;
    return &engine;
}

// Screen measurements use the same GDI engine that renders, so measured and drawn text agree.
Rect MeasureScreenText(const Rect& box, const std::string& text, const Font& font, int flags) {
    return PlatformTextEngine()->Measure(box, text, font, flags);
}

// Families in order of preference; ChooseFace takes the first one that is installed.
Font DefaultFont() {
    Font f;
    f.families = {"Microsoft YaHei", "SimSun", "MS Shell Dlg 2", "Tahoma"};
    f.pixelSize = 12;
    return f;
}

// Empty input returns early because a zero length makes the conversion call fail. Otherwise the
// first call returns the number of UTF-16 units and the second fills a string of exactly that
// size.
std::wstring Widen(const std::string& utf8) {
    if (utf8.empty())
        return {};
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Narrow(const wchar_t* utf16, int length) {
    if (!utf16 || length <= 0)
        return {};
    // The same two-pass sizing in the other direction. Rejecting lengths of zero or less also
    // keeps −1 away from the API, which would read it as "up to a terminating zero".
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16, length, out.data(), n, nullptr, nullptr);
    return out;
}

std::string Narrow(const std::wstring& utf16) {
    return Narrow(utf16.data(), static_cast<int>(utf16.size()));
}

}  // namespace kov
