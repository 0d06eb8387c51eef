#!/usr/bin/env python3
# The generated documents the benchmarks share: generated_documents.py FOLDER KIND...
#   paragraphs  paragraphs_20000.docx: 20,000 paragraphs, a heading every 50
#   slides      slides_300.pptx: 300 slides of a title and eight points, each with notes
import sys, zipfile
W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
P = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
     'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')
REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
def rels(items):
    return ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            + ''.join(f'<Relationship Id="{i}" Type="{REL}{t}" Target="{g}"/>' for i, t, g in items)
            + '</Relationships>')
TYPES = ('<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="xml" ContentType="application/xml"/></Types>')
sentence = 'The quick brown fox jumps over the lazy dog while the committee reviews the budget. '
def paragraphs(folder):
    with zipfile.ZipFile(f'{folder}/paragraphs_20000.docx', 'w', zipfile.ZIP_DEFLATED) as z:
        body = []
        for i in range(20000):
            if i % 50 == 0:
                body.append(f'<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>Section {i // 50}</w:t></w:r></w:p>')
            else:
                body.append(f'<w:p><w:r><w:t>{i}: {sentence * 2}</w:t></w:r></w:p>')
        z.writestr('[Content_Types].xml', TYPES)
        z.writestr('_rels/.rels', rels([('rId1', 'officeDocument', 'word/document.xml')]))
        z.writestr('word/_rels/document.xml.rels', rels([('rId1', 'styles', 'styles.xml')]))
        z.writestr('word/styles.xml', f'<w:styles {W}><w:style w:type="paragraph" w:styleId="Heading1">'
                                      '<w:name w:val="heading 1"/></w:style></w:styles>')
        z.writestr('word/document.xml', f'<w:document {W}><w:body>{"".join(body)}</w:body></w:document>')
def slides(folder):
    with zipfile.ZipFile(f'{folder}/slides_300.pptx', 'w', zipfile.ZIP_DEFLATED) as z:
        ids, prels = [], []
        def shape(texts):
            paragraphs = ''.join(f'<a:p><a:r><a:t>{t}</a:t></a:r></a:p>' for t in texts)
            return f'<p:sp><p:nvSpPr><p:cNvPr id="2" name="s"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:txBody>{paragraphs}</p:txBody></p:sp>'
        for n in range(1, 301):
            ids.append(f'<p:sldId id="{255 + n}" r:id="rId{n}"/>')
            prels.append((f'rId{n}', 'slide', f'slides/slide{n}.xml'))
            tree = shape([f'Slide {n} title']) + shape([f'Point {k}: {sentence}' for k in range(8)])
            z.writestr(f'ppt/slides/slide{n}.xml', f'<p:sld {P}><p:cSld><p:spTree>{tree}</p:spTree></p:cSld></p:sld>')
            z.writestr(f'ppt/slides/_rels/slide{n}.xml.rels', rels([('rId1', 'notesSlide', f'../notesSlides/notesSlide{n}.xml')]))
            notes = ('<p:sp><p:nvSpPr><p:cNvPr id="3" name="n"/><p:cNvSpPr/><p:nvPr><p:ph type="body"/></p:nvPr></p:nvSpPr>'
                     f'<p:txBody><a:p><a:r><a:t>Notes for slide {n}</a:t></a:r></a:p></p:txBody></p:sp>')
            z.writestr(f'ppt/notesSlides/notesSlide{n}.xml', f'<p:notes {P}><p:cSld><p:spTree>{notes}</p:spTree></p:cSld></p:notes>')
        z.writestr('[Content_Types].xml', TYPES)
        z.writestr('_rels/.rels', rels([('rId1', 'officeDocument', 'ppt/presentation.xml')]))
        z.writestr('ppt/_rels/presentation.xml.rels', rels(prels))
        z.writestr('ppt/presentation.xml', f'<p:presentation {P}><p:sldIdLst>{"".join(ids)}</p:sldIdLst></p:presentation>')

if __name__ == '__main__':
    makers = {'paragraphs': paragraphs, 'slides': slides}
    for kind in sys.argv[2:]:
        makers[kind](sys.argv[1])
