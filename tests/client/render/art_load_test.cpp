// The art the client embeds loads through the renderer: every texture decodes and every model becomes a
// mesh of whole triangles, in the order that gives their script constants.
#include "client/render/asset.h"
#include "client/render/mesh.h"
#include "client/render/meshobj.h"
#include "client/render/texture.h"
#include "embedded/gfx.h"
#include "tests/client/render/fakegl.h"

#include <gtest/gtest.h>

TEST(EmbeddedArt, TexturesAndModelsLoad) {
	fakeGLInstall();
	meshReset();
	textureFreeAll();
	assetSetFiles(gfx_files, gfx_file_count);
	textureInit();
	ASSERT_NE(tBlocks, nullptr);
	ASSERT_NE(tGui, nullptr);
	ASSERT_NE(tBlocksArr, nullptr);
	EXPECT_EQ(tBlocks->w, 512u);
	EXPECT_EQ(tGui->w, 1024u);
	EXPECT_EQ(tBlocksArr->d, 256u);

	initMeshobjs();
	// Models take the mesh slots after the reserved slot 0, in creation order.
	for (int i = 0; i < MESH_MODEL_COUNT; i++) {
		const mesh *m = &meshList[i + 1];
		EXPECT_GT(m->dataCount, 0u) << meshModelNames[i];
		EXPECT_EQ(m->dataCount % 3, 0u) << meshModelNames[i];
	}
	EXPECT_EQ(meshIndex(meshAssaultblaster), 1);
	EXPECT_EQ(meshIndex(meshWerebunny), MESH_MODEL_COUNT);
	meshReset();
	textureFreeAll();
	assetSetFiles(nullptr, 0);
}
