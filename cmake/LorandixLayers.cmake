# lorandix_add_layer(<name> SOURCES <files...> [DEPENDS <layers...>] [VTK <modules...>])
#
# Declares the object library lorandix_<name> for the folder of one layer. Its
# folder (the one of its first source) is its public include directory; it sees
# the include directories of the layers named in DEPENDS (and of theirs), and
# links the toolkit modules named in VTK. Nothing else is visible, so a header
# of a layer above or beside it cannot be included. The names of the declared
# layers collect in LORANDIX_LAYERS, in order.
function(lorandix_add_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "SOURCES;DEPENDS;VTK")
  set(target lorandix_${name})
  add_library(${target} OBJECT ${LAYER_SOURCES})
  list(GET LAYER_SOURCES 0 first)
  get_filename_component(folder ${first} DIRECTORY)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/${folder}>)
  list(TRANSFORM LAYER_DEPENDS PREPEND lorandix_)
  list(TRANSFORM LAYER_VTK PREPEND VTK::)
  target_link_libraries(${target} PUBLIC ${LAYER_DEPENDS} ${LAYER_VTK})
  target_compile_definitions(${target} PRIVATE lorandix_EXPORTS _USE_MATH_DEFINES)
  target_compile_options(${target} PRIVATE ${LORANDIX_WARNINGS}
    # Toolkit error messages name the source file from the top of the tree.
    -fmacro-prefix-map=${CMAKE_CURRENT_SOURCE_DIR}/=)
  if(folder MATCHES "^lib/")
    # The classes' messages name their files under lib/VTKRemesh/, whatever
    # the layer's folder, as they always have (the later map wins).
    target_compile_options(${target} PRIVATE
      -fmacro-prefix-map=${CMAKE_CURRENT_SOURCE_DIR}/${folder}/=lib/VTKRemesh/)
  endif()
  set(LORANDIX_LAYERS ${LORANDIX_LAYERS} ${name} PARENT_SCOPE)
endfunction()
