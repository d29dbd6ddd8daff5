# Lookup dialog: the statement-rewriting model (no widgets) and the dialog, with the pieces every lookup
# dialog builds alike.
add_library(pesquisa_model STATIC ${CMAKE_CURRENT_LIST_DIR}/C_PesquisaGlobal5Model.cpp)
target_link_libraries(pesquisa_model PUBLIC rtl)

if(EXPEDICAO_GUI AND TARGET ui)
    add_library(forms_pesquisa STATIC
        ${CMAKE_CURRENT_LIST_DIR}/C_PesquisaGlobal5.cpp
        ${CMAKE_CURRENT_LIST_DIR}/C_PesquisaGlobalUi.cpp)
    target_link_libraries(forms_pesquisa PUBLIC pesquisa_model ui torvadb)
endif()
