# The error dialog and the accounting-inconsistency list.
if(EXPEDICAO_GUI AND TARGET ui AND TARGET data)
    add_library(forms_erro STATIC ${CMAKE_CURRENT_LIST_DIR}/U_Erro.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/U_ProcessarContabilizacaoInconsistencia.cpp)
    # The base forms and the inconsistency report are declared by fragments included after this one.
    target_link_libraries(forms_erro PUBLIC data ui forms_base forms_report Qt6::Gui)
endif()
