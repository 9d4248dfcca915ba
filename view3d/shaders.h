#pragma once
// GLSL 1.30 sources of the view's three programs.

namespace viewshaders {

// Tool-path lines and flat primitives. A pick pass zeroes colMatrix and sets indexMatrix to
// the identity, so each vertex's index colour becomes the pixel.
extern const char kTrackVertex[];
extern const char kTrackFragment[];
// Lit meshes: ambient, a key and a fill light, specular highlights.
extern const char kModelVertex[];
extern const char kModelFragment[];
// Textured icon quads.
extern const char kIconVertex[];
extern const char kIconFragment[];

} // namespace viewshaders
