// The Qt side of CoreGraphics' images, for the platform libraries that draw
// them. Private to the platform libraries.
#pragma once

#include <AppKit/CoreGraphics.h>

class QImage;

namespace xcg {
// The decoded pixels (owned by the image); null for null.
X_EXPORT const QImage *imageOf(CGImageRef image);
} // namespace xcg
