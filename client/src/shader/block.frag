uniform sampler2DArray curTex;
uniform vec3 sideTint[6];
uniform float colorAlpha;

in vec3 multiTexCoord;
flat in int side;

out vec4 fragColor;

void main() {
	vec4 s    = texture(curTex, multiTexCoord);
	fragColor = vec4(s.rgb * sideTint[side], colorAlpha);
}
