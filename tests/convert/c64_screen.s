; The C64 screen program, written out for 64tass: the bytes it assembles to
; must be the converter's own, byte for byte. The test defines the registers'
; values (D016, BORDER, BACKGROUND, MC1, MC2) and gives the data as files.

        * = $0801
        .word line_end, 10              ; next line, line number
        .byte $9e                       ; SYS
        .text format("%d", entry)
        .byte 0
line_end:
        .word 0                         ; no next line: the program's end

entry:  lda $d018                       ; BASIC's screen, kept for the way back
        pha
        lda $d016
        pha
        lda $d020
        pha
        lda $d021
        pha

        ldx #0                          ; the 256 glyphs to $3800, a page a pass
glyphs:
        .for page = 0, page < 8, page += 1
        lda charset + page * 256,x
        sta $3800 + page * 256,x
        .next
        inx
        bne glyphs

        ldx #250                        ; codes and colours, four quarters of 250
cells:
        .for quarter = 0, quarter < 4, quarter += 1
        lda codes - 1 + quarter * 250,x
        sta $0400 - 1 + quarter * 250,x
        .next
        .for quarter = 0, quarter < 4, quarter += 1
        lda colours - 1 + quarter * 250,x
        sta $d800 - 1 + quarter * 250,x
        .next
        dex
        bne cells

        lda #$1e                        ; screen at $0400, charset at $3800
        sta $d018
        lda #D016
        sta $d016
        lda #BORDER
        sta $d020
        lda #BACKGROUND
        sta $d021
        lda #MC1
        sta $d022
        lda #MC2
        sta $d023

        lda #0                          ; keys typed before do not count
        sta $c6
wait:   jsr $ffe4                       ; GETIN
        cmp #0
        beq wait

        pla
        sta $d021
        pla
        sta $d020
        pla
        sta $d016
        pla
        sta $d018
        lda #147                        ; clear screen
        jmp $ffd2                       ; CHROUT

charset: .binary "charset.bin"
codes:   .binary "codes.bin"
colours: .binary "colours.bin"
