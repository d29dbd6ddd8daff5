# Lookup dialogs TF_PesquisaGlobal, TF_PesquisaGlobal2 and the multi-select TF_PesquisaGlobal5Report:
# their statement rules (no widgets) and the dialogs.
add_library(lookups_model STATIC ${CMAKE_CURRENT_LIST_DIR}/C_PesquisaGlobalModel.cpp)
target_link_libraries(lookups_model PUBLIC pesquisa_model rtl)

if(EXPEDICAO_GUI AND TARGET ui)
    add_library(forms_lookups STATIC
        ${CMAKE_CURRENT_LIST_DIR}/C_PesquisaGlobal.cpp
        ${CMAKE_CURRENT_LIST_DIR}/C_PesquisaGlobal2.cpp
        ${CMAKE_CURRENT_LIST_DIR}/C_PesquisaGlobal5Report.cpp)
    target_link_libraries(forms_lookups PUBLIC lookups_model forms_pesquisa ui torvadb Qt6::Widgets)
endif()
