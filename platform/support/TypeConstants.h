// Type codes of message fields and file attributes, four characters each.
#pragma once

#include <SupportDefs.h>

// Names the type codes as plain 32-bit numbers, which convert to type_code without a cast. FourCC
// puts the first character in the top byte, so B_BOOL_TYPE is 0x424f4f4c.
enum : type_code
{
    B_ANY_TYPE = FourCC('A', 'N', 'Y', 'T'),
    B_BOOL_TYPE = FourCC('B', 'O', 'O', 'L'),
    B_INT8_TYPE = FourCC('B', 'Y', 'T', 'E'),
    B_INT16_TYPE = FourCC('S', 'H', 'R', 'T'),
    // The characters don't always echo the constant's name: 32 bits is "LONG", 64 is "LLNG".
    B_INT32_TYPE = FourCC('L', 'O', 'N', 'G'),
    B_INT64_TYPE = FourCC('L', 'L', 'N', 'G'),
    B_FLOAT_TYPE = FourCC('F', 'L', 'O', 'T'),
    B_DOUBLE_TYPE = FourCC('D', 'B', 'L', 'E'),
    B_STRING_TYPE = FourCC('C', 'S', 'T', 'R'),
    B_POINTER_TYPE = FourCC('P', 'N', 'T', 'R'),
    B_POINT_TYPE = FourCC('B', 'P', 'N', 'T'),
    B_RECT_TYPE = FourCC('R', 'E', 'C', 'T'),
    B_REF_TYPE = FourCC('R', 'R', 'E', 'F'),
    B_MIME_TYPE = FourCC('M', 'I', 'M', 'E'),
    B_RAW_TYPE = FourCC('R', 'A', 'W', 'T'),
    B_RGB_COLOR_TYPE = FourCC('R', 'G', 'B', 'C'),
};
