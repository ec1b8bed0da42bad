#vertex___
#version 330 core
// One curve as a triangle strip: each point arrives twice with the side (-1 or
// +1) in z; the strip is widened along the normal to the line.
layout (location = 0) in vec3 point;
layout (location = 1) in vec2 normal;
uniform vec2 resolution;
uniform float thickness;
out float side;

void main()
{
    vec2 pixel = point.xy + normal * point.z * thickness * 0.5;
    vec2 clip = pixel / resolution * 2.0 - 1.0;
    side = point.z;
    gl_Position = vec4 (clip.x, -clip.y, 0.0, 1.0);
}
#fragment___
#version 330 core
// Solid core with anti-aliased edges.
in float side;
out vec4 colour;
uniform vec4 curveColour;
uniform float thickness;

void main()
{
    float edge = 1.0 - smoothstep (1.0 - 1.5 / max (thickness, 1.0), 1.0, abs (side));
    colour = vec4 (curveColour.rgb, curveColour.a * edge);
}
