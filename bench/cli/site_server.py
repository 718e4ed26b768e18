#!/usr/bin/env python3
"""A site on 127.0.0.1 for the command-line benchmark: robots.txt names one
sitemap index, which lists CHILDREN sitemaps of PER addresses each; every
other child is gzip-compressed (named .xml.gz, no content encoding). With a
third argument, "extensions", every page has an image and two alternate
language links, and every tenth a video and a news article too. Prints the
port, then serves until killed."""
import gzip
import http.server
import sys


def extensions(child, i):
    page = f'https://www.example.com/section-{child}/page-{i}.html'
    out = (f'<image:image><image:loc>https://img.example.com/{child}/{i}.jpg</image:loc>'
           f'<image:title>Picture {i}</image:title></image:image>'
           f'<xhtml:link rel="alternate" hreflang="de" href="{page}?lang=de"/>'
           f'<xhtml:link rel="alternate" hreflang="fr" href="{page}?lang=fr"/>')
    if i % 10 == 0:
        out += (f'<video:video><video:thumbnail_loc>https://img.example.com/{i}.jpg'
                f'</video:thumbnail_loc><video:title>Clip {i}</video:title>'
                f'<video:description>A clip, {i}</video:description>'
                f'<video:content_loc>https://video.example.com/{i}.mp4</video:content_loc>'
                f'<video:duration>60</video:duration></video:video>'
                f'<news:news><news:publication><news:name>Example News</news:name>'
                f'<news:language>en</news:language></news:publication>'
                f'<news:publication_date>2024-05-01</news:publication_date>'
                f'<news:title>Story {i}</news:title></news:news>')
    return out


def urlset(child, per, extended):
    namespaces = (' xmlns:image="http://www.google.com/schemas/sitemap-image/1.1"'
                  ' xmlns:video="http://www.google.com/schemas/sitemap-video/1.1"'
                  ' xmlns:news="http://www.google.com/schemas/sitemap-news/0.9"'
                  ' xmlns:xhtml="http://www.w3.org/1999/xhtml"') if extended else ''
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n'
             f'<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9"{namespaces}>\n']
    for i in range(per):
        parts.append(f'<url><loc>https://www.example.com/section-{child}/page-{i}.html</loc>'
                     f'<lastmod>2024-05-01</lastmod><priority>0.5</priority>'
                     f'{extensions(child, i) if extended else ""}</url>\n')
    parts.append('</urlset>\n')
    return ''.join(parts).encode()


def main():
    children, per = int(sys.argv[1]), int(sys.argv[2])
    extended = len(sys.argv) > 3 and sys.argv[3] == 'extensions'
    documents = {}
    names = []
    for child in range(children):
        body = urlset(child, per, extended)
        name = f'/sitemap-{child}.xml' + ('.gz' if child % 2 else '')
        documents[name] = gzip.compress(body, 6) if child % 2 else body
        names.append(name)
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), None)
    port = server.server_address[1]
    base = f'http://127.0.0.1:{port}'
    documents['/sitemap_index.xml'] = (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<sitemapindex xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">\n' +
        ''.join(f'<sitemap><loc>{base}{n}</loc></sitemap>\n' for n in names) +
        '</sitemapindex>\n').encode()
    documents['/robots.txt'] = f'User-agent: *\nSitemap: {base}/sitemap_index.xml\n'.encode()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body = documents.get(self.path)
            if body is None:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header('Content-Type', 'application/xml')
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server.RequestHandlerClass = Handler
    print(port, flush=True)
    server.serve_forever()


main()
