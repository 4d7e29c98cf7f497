#version 440
// The record's sheen: the effect image turned by `angle` (radians, clockwise), coloured with
// `tint` where the image is opaque, and kept only along a bright diagonal band from the
// top-right to the bottom-left corner (0.2, 0.2, 1.0, 0.2, 0.2 at 0, 0.4, 0.5, 0.6, 1.0).
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 tint;
    float angle;
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    vec2 uv = qt_TexCoord0;
    vec2 p = uv - 0.5;
    float c = cos(angle);
    float s = sin(angle);
    // The image turns clockwise on screen: sample it turned back.
    vec2 q = vec2(c * p.x + s * p.y, -s * p.x + c * p.y) + 0.5;
    float alpha = 0.0;
    if (q.x >= 0.0 && q.x <= 1.0 && q.y >= 0.0 && q.y <= 1.0)
        alpha = texture(source, q).a;
    float along = ((1.0 - uv.x) + uv.y) * 0.5;
    float mask = 0.2 + 0.8 * max(0.0, 1.0 - abs(along - 0.5) / 0.1);
    float a = alpha * tint.a * mask;
    fragColor = vec4(tint.rgb * a, a) * qt_Opacity;
}
