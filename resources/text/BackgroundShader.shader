#vertex___
#version 330 core
// A full-screen quad; the texture coordinates run from 0 at the bottom left to 1.
layout (location = 0) in vec2 position;
out vec2 uv;

void main()
{
    uv = position * 0.5 + 0.5;
    gl_Position = vec4 (position, 0.0, 1.0);
}
#fragment___
#version 330 core
// The plot's screen: a dark vertical gradient with a soft vignette and a faint
// scan line, so that the curves stand out from a matte surface.
in vec2 uv;
out vec4 colour;

uniform vec4 topColour;
uniform vec4 bottomColour;
uniform vec2 resolution;

void main()
{
    vec4 base = mix (bottomColour, topColour, uv.y);
    vec2 centred = uv - 0.5;
    float vignette = 1.0 - 0.35 * dot (centred, centred) * 2.0;
    float line = 0.985 + 0.015 * step (0.5, fract (gl_FragCoord.y * 0.5));
    colour = vec4 (base.rgb * vignette * line, base.a);
}
