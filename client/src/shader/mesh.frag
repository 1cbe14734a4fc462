uniform sampler2D curTex;
uniform float colorBrightness;
uniform float colorAlpha;

in vec2 multiTexCoord;
in float lightness;

out vec4 fragColor;

void main() {
	float l   = lightness * colorBrightness;
	fragColor = texture(curTex, multiTexCoord) * vec4(l, l, l, colorAlpha);
}
