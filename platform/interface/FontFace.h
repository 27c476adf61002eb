// The renderer's description of a BFont, for the kit's own drawing and
// measuring code.
#pragma once

#include <Font.h>
#include <Renderer.h>

namespace vorn {

display::FontDescription FaceOf(const BFont& font);

} // namespace vorn
