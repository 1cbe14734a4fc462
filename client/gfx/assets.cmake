# The committed art that the client embeds with skyvara_embed (absolute paths, in the client's order).
# Made by tools/art/generate; the model file format is described in tools/art/model_format.h.
set(SKYVARA_GFX_DIR ${CMAKE_CURRENT_LIST_DIR})
get_filename_component(SKYVARA_SFX_DIR ${CMAKE_CURRENT_LIST_DIR}/../sfx ABSOLUTE)

# Textures of the renderer, and the shadow decal and sun of their own passes.
set(SKYVARA_GFX_FILES)
foreach(name blocks cursor gui crosshair rope mining skyvara sun shadow)
  list(APPEND SKYVARA_GFX_FILES ${SKYVARA_GFX_DIR}/${name}.png)
endforeach()

# The 39 prebuilt models: vertex files and their textures, both in creation order.
set(SKYVARA_MODEL_NAMES
  assaultblaster beamguardian blaster bomb bunny burntmeat cherry cookedmeat crystalaxe crystalbar
  crystalbullet crystaldust crystalpickaxe crystalspear flamebullet flamethrower flintandsteel fur glider
  grenade hook ironaxe ironbar irondust ironpickaxe ironspear masterblaster meat pear plantmatter poop
  shotgunblaster stoneaxe stonepickaxe stonespear straw sunglasses waterthrower werebunny)
set(SKYVARA_MODEL_FILES)
set(SKYVARA_MODEL_TEXTURE_FILES)
foreach(name ${SKYVARA_MODEL_NAMES})
  list(APPEND SKYVARA_MODEL_FILES ${SKYVARA_GFX_DIR}/models/${name}.mesh)
  list(APPEND SKYVARA_MODEL_TEXTURE_FILES ${SKYVARA_GFX_DIR}/${name}.png)
endforeach()

# The 21 sound effects in the order that gives their script constants.
set(SKYVARA_SFX_NAMES
  bomb chomp falling hoho hoo hookFire hookHit hookReturned hookRope impact jet nibble phaser pock
  projectile step stomp tock ungh wind yahoo)
set(SKYVARA_SFX_FILES)
foreach(name ${SKYVARA_SFX_NAMES})
  list(APPEND SKYVARA_SFX_FILES ${SKYVARA_SFX_DIR}/${name}.ogg)
endforeach()
