// A point in a view's or the screen's coordinate system.
#pragma once

// Holds a pair of float coordinates and adds, subtracts and compares them component by component.
// The operators + and - return a new point, while += and -= change this one and return it for
// chaining.
class BPoint
{
public:
    float x = 0;
    float y = 0;

    constexpr BPoint() = default;
    constexpr BPoint(float x, float y) : x(x), y(y) {}

    void Set(float newX, float newY)
    {
        x = newX;
        y = newY;
    }

    constexpr BPoint operator+(const BPoint& other) const
    {
        return BPoint(x + other.x, y + other.y);
    }
    constexpr BPoint operator-(const BPoint& other) const
    {
        return BPoint(x - other.x, y - other.y);
    }
    BPoint& operator+=(const BPoint& other)
    {
        x += other.x;
        y += other.y;
        return *this;
    }
    BPoint& operator-=(const BPoint& other)
    {
        x -= other.x;
        y -= other.y;
        return *this;
    }
    // Compares the floats exactly, with no tolerance for rounding.
    constexpr bool operator==(const BPoint& other) const = default;
};

inline constexpr BPoint B_ORIGIN(0, 0);
