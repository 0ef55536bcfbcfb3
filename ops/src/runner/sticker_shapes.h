#pragma once
// The page outlines that the sticker preparation hands to a Nest step; the
// runner only moves them and needs their empty value.

#include "nesting/sticker_shapes.h"
