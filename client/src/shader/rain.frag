out vec4 fragColor;

void main() {
	fragColor = vec4(0.1, 0.3, 0.9, 1.0);
}
