#version 440
// One pass of the player background's graded Gaussian blur, along `direction`.
// The blur radius is `strength` pixels, weakened towards the top edge over `topEdge`
// of the height and towards the bottom edge over `bottomEdge`. With `radius` > 0 the
// result is also cut to a rounded rectangle of `size` pixels.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 direction;   // (1, 0) or (0, 1)
    vec2 size;        // the item in pixels
    float strength;
    float topEdge;
    float bottomEdge;
    float radius;
};
layout(binding = 1) uniform sampler2D source;

float band(float y)
{
    float g = 1.0;
    if (topEdge > 0.0)
        g *= mix(0.3, 1.0, smoothstep(0.0, clamp(topEdge, 0.001, 1.0), y));
    if (bottomEdge > 0.0)
        g *= mix(0.3, 1.0, smoothstep(0.0, clamp(bottomEdge, 0.001, 1.0), 1.0 - y));
    return g;
}

void main()
{
    vec2 uv = qt_TexCoord0;
    float sigma = strength * band(uv.y);
    vec4 color;
    if (sigma < 0.05) {
        color = texture(source, uv);
    } else {
        // 25 taps over +-3 sigma.
        vec2 stepUv = direction * (sigma / 4.0) / size;
        vec4 sum = vec4(0.0);
        float total = 0.0;
        for (int i = -12; i <= 12; ++i) {
            float x = float(i) / 4.0;
            float w = exp(-0.5 * x * x);
            sum += texture(source, uv + stepUv * float(i)) * w;
            total += w;
        }
        color = sum / total;
    }
    if (radius > 0.0) {
        vec2 p = uv * size;
        vec2 q = abs(p - size * 0.5) - (size * 0.5 - vec2(radius));
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
        color *= clamp(0.5 - d, 0.0, 1.0);
    }
    fragColor = color * qt_Opacity;
}
