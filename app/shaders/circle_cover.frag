#version 440
// The cover under the record: cropped to a square (`crop` is the kept part of each axis) and
// cut to a circle with an anti-aliased edge `edge` (in texture units) wide.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 crop;
    float edge;
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    vec2 uv = qt_TexCoord0;
    vec4 color = texture(source, (uv - 0.5) * crop + 0.5);
    float d = length(uv - 0.5) * 2.0;
    fragColor = color * (1.0 - smoothstep(1.0 - edge, 1.0, d)) * qt_Opacity;
}
