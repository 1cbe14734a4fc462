uniform sampler2D curTex;

in vec2 multiTexCoord;
in float opacity;

out vec4 fragColor;

void main() {
	fragColor = texture(curTex, multiTexCoord) * vec4(1.0, 1.0, 1.0, opacity);
}
