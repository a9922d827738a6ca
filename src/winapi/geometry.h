// The window layer's own points, sizes, rectangles and margins, in pixels. They follow the
// rules of the window system the program was drawn for: a rectangle is an origin plus a
// size, and its right and bottom edges (right(), bottom()) are the last column and row
// inside it, so a 10-pixel-wide rectangle at x 0 has right() 9. Every platform's window
// layer converts at its own edge; nothing above it sees a toolkit's types.
#pragma once

#include <algorithm>
#include <cstdlib>

namespace kov {

class Point {
public:
    constexpr Point() = default;
    constexpr Point(int x, int y) : m_x(x), m_y(y) {}

    constexpr int x() const { return m_x; }
    constexpr int y() const { return m_y; }
    constexpr void setX(int x) { m_x = x; }
    constexpr void setY(int y) { m_y = y; }
    constexpr int& rx() { return m_x; }
    constexpr int& ry() { return m_y; }
    constexpr bool isNull() const { return m_x == 0 && m_y == 0; }
    int manhattanLength() const { return std::abs(m_x) + std::abs(m_y); }

    constexpr Point& operator+=(const Point& p) {
        m_x += p.m_x;
        m_y += p.m_y;
        return *this;
    }
    constexpr Point& operator-=(const Point& p) {
        m_x -= p.m_x;
        m_y -= p.m_y;
        return *this;
    }
    friend constexpr Point operator+(Point a, const Point& b) { return a += b; }
    friend constexpr Point operator-(Point a, const Point& b) { return a -= b; }
    friend constexpr Point operator-(const Point& p) { return {-p.m_x, -p.m_y}; }
    friend constexpr bool operator==(const Point&, const Point&) = default;

private:
    int m_x = 0;
    int m_y = 0;
};

class Size {
public:
    constexpr Size() = default;
    constexpr Size(int width, int height) : m_w(width), m_h(height) {}

    constexpr int width() const { return m_w; }
    constexpr int height() const { return m_h; }
    constexpr void setWidth(int w) { m_w = w; }
    constexpr void setHeight(int h) { m_h = h; }
    // No pixels (either side zero or less).
    constexpr bool isEmpty() const { return m_w <= 0 || m_h <= 0; }
    constexpr bool isNull() const { return m_w == 0 && m_h == 0; }
    constexpr bool isValid() const { return m_w >= 0 && m_h >= 0; }
    constexpr Size expandedTo(const Size& o) const {
        return {std::max(m_w, o.m_w), std::max(m_h, o.m_h)};
    }
    constexpr Size boundedTo(const Size& o) const {
        return {std::min(m_w, o.m_w), std::min(m_h, o.m_h)};
    }
    friend constexpr bool operator==(const Size&, const Size&) = default;

private:
    int m_w = 0;
    int m_h = 0;
};

class Margins {
public:
    constexpr Margins() = default;
    constexpr Margins(int left, int top, int right, int bottom)
        : m_left(left), m_top(top), m_right(right), m_bottom(bottom) {}

    constexpr int left() const { return m_left; }
    constexpr int top() const { return m_top; }
    constexpr int right() const { return m_right; }
    constexpr int bottom() const { return m_bottom; }
    constexpr bool isNull() const { return !m_left && !m_top && !m_right && !m_bottom; }
    friend constexpr bool operator==(const Margins&, const Margins&) = default;

private:
    int m_left = 0;
    int m_top = 0;
    int m_right = 0;
    int m_bottom = 0;
};

class Rect {
public:
    constexpr Rect() = default;
    constexpr Rect(int x, int y, int width, int height) : m_x(x), m_y(y), m_w(width), m_h(height) {}
    constexpr Rect(const Point& topLeft, const Size& size)
        : m_x(topLeft.x()), m_y(topLeft.y()), m_w(size.width()), m_h(size.height()) {}

    constexpr int x() const { return m_x; }
    constexpr int y() const { return m_y; }
    constexpr int width() const { return m_w; }
    constexpr int height() const { return m_h; }
    constexpr int left() const { return m_x; }
    constexpr int top() const { return m_y; }
    // The last column and row inside the rectangle.
    constexpr int right() const { return m_x + m_w - 1; }
    constexpr int bottom() const { return m_y + m_h - 1; }
    constexpr Point topLeft() const { return {m_x, m_y}; }
    constexpr Point topRight() const { return {right(), m_y}; }
    constexpr Point bottomLeft() const { return {m_x, bottom()}; }
    constexpr Point bottomRight() const { return {right(), bottom()}; }
    // Halfway between the first and the last column and row, rounded toward zero.
    constexpr Point center() const {
        return {static_cast<int>((static_cast<long long>(m_x) + right()) / 2),
                static_cast<int>((static_cast<long long>(m_y) + bottom()) / 2)};
    }
    constexpr Size size() const { return {m_w, m_h}; }

    // No pixels. A null rectangle (all zero) is empty too.
    constexpr bool isEmpty() const { return m_w <= 0 || m_h <= 0; }
    constexpr bool isNull() const { return m_w == 0 && m_h == 0; }
    constexpr bool isValid() const { return m_w > 0 && m_h > 0; }

    constexpr void setX(int x) { m_x = x; }
    constexpr void setY(int y) { m_y = y; }
    constexpr void setWidth(int w) { m_w = w; }
    constexpr void setHeight(int h) { m_h = h; }
    constexpr void setSize(const Size& s) {
        m_w = s.width();
        m_h = s.height();
    }
    // Edges move, the opposite edges stay.
    constexpr void setLeft(int left) {
        m_w += m_x - left;
        m_x = left;
    }
    constexpr void setTop(int top) {
        m_h += m_y - top;
        m_y = top;
    }
    constexpr void setRight(int right) { m_w = right - m_x + 1; }
    constexpr void setBottom(int bottom) { m_h = bottom - m_y + 1; }
    // The whole rectangle moves.
    constexpr void moveTo(int x, int y) {
        m_x = x;
        m_y = y;
    }
    constexpr void moveTo(const Point& p) { moveTo(p.x(), p.y()); }
    constexpr void moveTopLeft(const Point& p) { moveTo(p); }
    constexpr void translate(int dx, int dy) {
        m_x += dx;
        m_y += dy;
    }
    constexpr void translate(const Point& d) { translate(d.x(), d.y()); }

    constexpr Rect translated(int dx, int dy) const { return {m_x + dx, m_y + dy, m_w, m_h}; }
    constexpr Rect translated(const Point& d) const { return translated(d.x(), d.y()); }
    // Left and top move by dx1 and dy1, right and bottom by dx2 and dy2.
    constexpr Rect adjusted(int dx1, int dy1, int dx2, int dy2) const {
        return {m_x + dx1, m_y + dy1, m_w - dx1 + dx2, m_h - dy1 + dy2};
    }
    constexpr Rect marginsRemoved(const Margins& m) const {
        return adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    }
    constexpr Rect marginsAdded(const Margins& m) const {
        return adjusted(-m.left(), -m.top(), m.right(), m.bottom());
    }

    // A rectangle of negative width or height counts as the one it spans, as the toolkit's
    // rectangles do.
    constexpr bool contains(const Point& p) const {
        const Span h = Columns();
        const Span v = Rows();
        return p.x() >= h.first && p.x() <= h.last && p.y() >= v.first && p.y() <= v.last;
    }
    constexpr bool contains(int x, int y) const { return contains(Point(x, y)); }
    // The common part; (0, 0, 0, 0) when the two do not meet. An empty rectangle that is not
    // null keeps its place in the answer, as with the toolkit's rectangles.
    constexpr Rect intersected(const Rect& o) const {
        if (isNull() || o.isNull())
            return {};
        const Span h1 = Columns(), h2 = o.Columns();
        const Span v1 = Rows(), v2 = o.Rows();
        if (h1.first > h2.last || h2.first > h1.last || v1.first > v2.last || v2.first > v1.last)
            return {};
        const int l = std::max(h1.first, h2.first);
        const int t = std::max(v1.first, v2.first);
        return {l, t, std::min(h1.last, h2.last) - l + 1, std::min(v1.last, v2.last) - t + 1};
    }
    // Whether the two share a pixel.
    constexpr bool intersects(const Rect& o) const { return !intersected(o).isEmpty(); }
    // The smallest rectangle holding both; a null one (no size at all) counts for nothing, an
    // empty one that is not null still stretches it to its place, as with the toolkit's.
    constexpr Rect united(const Rect& o) const {
        if (isNull())
            return o;
        if (o.isNull())
            return *this;
        const Span h1 = Columns(), h2 = o.Columns();
        const Span v1 = Rows(), v2 = o.Rows();
        const int l = std::min(h1.first, h2.first);
        const int t = std::min(v1.first, v2.first);
        return {l, t, std::max(h1.last, h2.last) - l + 1, std::max(v1.last, v2.last) - t + 1};
    }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;

private:
    // The first and last column (or row) of a side.
    struct Span {
        int first;
        int last;
    };
    // The pixels a side covers; a negative length covers those before its start.
    static constexpr Span Covered(int start, int end) {
        return end < start - 1 ? Span{end + 1, start - 1} : Span{start, end};
    }
    constexpr Span Columns() const { return Covered(m_x, right()); }
    constexpr Span Rows() const { return Covered(m_y, bottom()); }

    int m_x = 0;
    int m_y = 0;
    int m_w = 0;
    int m_h = 0;
};

}  // namespace kov
