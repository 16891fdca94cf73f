/* The drawing layer's built-in font, used wherever a font handle is 0. */
    .section .rodata
    .global ku_default_font_data
    .global ku_default_font_size
    .balign 16
ku_default_font_data:
    .incbin KU_DEFAULT_FONT_PATH
ku_default_font_end:
    .balign 8
ku_default_font_size:
    .quad ku_default_font_end - ku_default_font_data
    .section .note.GNU-stack,"",@progbits
