/*
 * Holds the shader programs as vertex and fragment pairs, whose `out` and `in` names must match
 * within a pair. Colour changes arrive as 4x4 matrix uniforms, so one set of vertex data can be
 * recoloured or highlighted without being rebuilt.
 */
#include "view3d/shaders.h"

namespace viewshaders {

const char kTrackVertex[] = R"(#version 130
in vec4 posAttr;
in vec4 colAttr;
in vec4 indexAttr;
out vec3 col;
out vec4 index;
uniform mat4 projMatrix;
uniform mat4 matrix;
void main() {
    col = colAttr.rgb;
    index = indexAttr;
    gl_Position = projMatrix * matrix * posAttr;
}
)";

// The homogeneous 1.0 lets the translation column of colMatrix add a constant to each channel. The
// index term is added on top, so colMatrix must be zero where the pure index is wanted.
const char kTrackFragment[] = R"(#version 130
in vec3 col;
in vec4 index;
out vec4 fragColor;
uniform mat4 colMatrix;
uniform mat4 indexMatrix;
void main() {
    fragColor = colMatrix * vec4(col, 1.0) + indexMatrix * index;
}
)";

// The result of mvMatrix goes straight to gl_Position, so the matrix must already include any
// projection. Lighting uses the same coordinates, and the light positions must be given in them.
const char kModelVertex[] = R"(#version 130
in vec3 vertex;
in vec3 normal;
out vec3 vert;
out vec3 vertNormal;
uniform mat4 mvMatrix;
void main() {
    vec4 position = mvMatrix * vec4(vertex, 1.0);
    vert = position.xyz;
    vertNormal = normalize(mat3(mvMatrix) * normal);
    gl_Position = position;
}
)";

// Interpolation shortens normals, hence the second normalize. The clamps to 0 also keep pow() from
// a negative base, which GLSL leaves undefined.
const char kModelFragment[] = R"(#version 130
in vec3 vert;
in vec3 vertNormal;
out vec4 fragColor;
uniform vec3 lightPos1;
uniform vec3 lightPos2;
uniform vec3 vertColor;
uniform mat4 colMatrix;
uniform mat4 selectMatrix;
uniform float ambientIntensity;
uniform float keyLightIntensity;
uniform float fillLightIntensity;
uniform float specularIntensity;
void main() {
    vec3 n = normalize(vertNormal);
    vec3 v = normalize(-vert);
    vec3 l1 = normalize(lightPos1 - vert);
    vec3 l2 = normalize(lightPos2 - vert);
    vec3 r1 = reflect(-l1, n);
    vec3 r2 = reflect(-l2, n);
    vec3 ambient = ambientIntensity * vertColor;
    vec3 diffuse = (max(dot(n, l1), 0.0) * keyLightIntensity + max(dot(n, l2), 0.0) * fillLightIntensity) * vertColor;
    vec3 specular = (pow(max(dot(v, r1), 0.0), 128.0) + pow(max(dot(v, r2), 0.0), 32.0)) * specularIntensity * vertColor;
    fragColor = colMatrix * vec4(ambient + diffuse + specular, 1.0) + selectMatrix * vec4(vertColor, 1.0);
}
)";

const char kIconVertex[] = R"(#version 130
in vec4 vertex;
in vec4 texCoord;
out vec4 texc;
uniform mat4 matrix;
void main() {
    gl_Position = matrix * vertex;
    texc = texCoord;
}
)";

const char kIconFragment[] = R"(#version 130
uniform sampler2D texture;
uniform mat4 colMatrix;
in vec4 texc;
out vec4 fragColor;
void main() {
    fragColor = colMatrix * texture2D(texture, texc.st);
}
)";

} // namespace viewshaders
