# Lookup dialog: the statement-rewriting model (no widgets) and the dialog.
add_library(pesquisa_model STATIC ${CMAKE_CURRENT_LIST_DIR}/C_PesquisaGlobal5Model.cpp)
target_link_libraries(pesquisa_model PUBLIC rtl)
