// Drawing the pictures of <zarn-player>: WebGL, with the planes as textures converted
// to colour in a shader exactly as the library's vector conversion does it (so the
// picture is the same as the desktop player's), or a 2D canvas given RGBA the module
// converted.
// Both follow the movie's scaling mode: doubled rows or columns, and rows left black
// by the modes that skip every other one. They draw on a page's canvas or on one it
// handed over to the decoding worker (an OffscreenCanvas), which imports this module.

const VERTEX_SHADER = `
attribute vec2 corner;
void main() { gl_Position = vec4(corner, 0.0, 1.0); }`;

// Integer arithmetic in floats: every value stays below 2^24, so it is exact.
const FRAGMENT_SHADER = `
precision highp float;
uniform sampler2D lumaPlane;
uniform sampler2D cbPlane;
uniform sampler2D crPlane;
uniform sampler2D alphaPlane;
uniform vec2 lumaSize;    // pitch x rows of the luma and alpha textures
uniform vec2 chromaSize;
uniform vec2 shownSize;   // the canvas, after the scaling mode
uniform vec4 scaling;     // double width, double height, every other row skipped, alternate lines
uniform vec2 kind;        // gray, alpha

float sampleAt(sampler2D plane, vec2 size, vec2 at) {
  return floor(texture2D(plane, (at + 0.5) / size).r * 255.0 + 0.5);
}
float toward0(float v) { return v < 0.0 ? -floor(-v) : floor(v); }

void main() {
  float x = floor(gl_FragCoord.x);
  float y = shownSize.y - 1.0 - floor(gl_FragCoord.y);
  if (scaling.z > 0.5 && mod(y, 2.0) > 0.5) {
    gl_FragColor = vec4(0.0, 0.0, 0.0, kind.y > 0.5 ? 0.0 : 1.0);
    return;
  }
  vec2 source = vec2(scaling.x > 0.5 ? floor(x / 2.0) : x, scaling.y > 0.5 ? floor(y / 2.0) : y);
  // The luma term as the vector conversion has it (not limited above 235).
  float level = floor(max(sampleAt(lumaPlane, lumaSize, source) - 16.0, 0.0) * 38154.0 / 32768.0);
  vec3 rgb;
  if (kind.x > 0.5) {
    rgb = vec3(min(level, 255.0));
  } else {
    // Alternate lines take the chroma of the even row pairs, as the conversion does.
    float chromaRow = scaling.w > 0.5 ? 2.0 * floor(source.y / 4.0) : floor(source.y / 2.0);
    vec2 c = vec2(floor(source.x / 2.0), chromaRow);
    float cb = sampleAt(cbPlane, chromaSize, c) - 128.0;
    float cr = sampleAt(crPlane, chromaSize, c) - 128.0;
    float red = toward0(52299.0 * cr / 32768.0);
    float green = toward0(-12837.0 * cb / 32768.0) + toward0(-26639.0 * cr / 32768.0);
    float blue = toward0(66101.0 * cb / 32768.0);
    rgb = clamp(vec3(level + red, level + green, level + blue), 0.0, 255.0);
  }
  float a = kind.y > 0.5 ? sampleAt(alphaPlane, lumaSize, source) / 255.0 : 1.0;
  gl_FragColor = vec4(rgb / 255.0 * a, a);
}`;

// The scaling modes (ZARN_SCALE_*) as what the drawing does.
function scalingOf(mode) {
  return {
    doubleWidth: mode === 3 || mode === 4 || mode === 5,
    doubleHeight: mode === 1 || mode === 2 || mode === 4 || mode === 5,
    skipRows: mode === 2 || mode === 5 || mode === 6,
    alternateLines: mode === 6,
  };
}

class GlPicture {
  constructor(canvas, gl, info) {
    this.kind = 'webgl';
    this.canvas = canvas;
    this.gl = gl;
    this.info = info;
    const program = this.program = gl.createProgram();
    for (const [type, text] of [[gl.VERTEX_SHADER, VERTEX_SHADER], [gl.FRAGMENT_SHADER, FRAGMENT_SHADER]]) {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, text);
      gl.compileShader(shader);
      if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
      gl.attachShader(program, shader);
    }
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
    gl.useProgram(program);
    const corners = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, corners);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
    const corner = gl.getAttribLocation(program, 'corner');
    gl.enableVertexAttribArray(corner);
    gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);

    const lumaBytes = info.lumaPitch * info.codedHeight;
    const chromaBytes = info.grayscale ? 0 : info.chromaPitch * info.chromaHeight;
    // name, width, height, offset in the picture buffer
    const planes = [['lumaPlane', info.lumaPitch, info.codedHeight, 0]];
    if (!info.grayscale) {
      planes.push(['cbPlane', info.chromaPitch, info.chromaHeight, lumaBytes]);
      planes.push(['crPlane', info.chromaPitch, info.chromaHeight, lumaBytes + chromaBytes]);
    }
    if (info.hasAlpha) planes.push(['alphaPlane', info.lumaPitch, info.codedHeight, lumaBytes + 2 * chromaBytes]);
    this.planes = planes.map(([name, width, height, offset], unit) => {
      const texture = gl.createTexture();
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, texture);
      for (const p of [gl.TEXTURE_MIN_FILTER, gl.TEXTURE_MAG_FILTER]) gl.texParameteri(gl.TEXTURE_2D, p, gl.NEAREST);
      for (const p of [gl.TEXTURE_WRAP_S, gl.TEXTURE_WRAP_T]) gl.texParameteri(gl.TEXTURE_2D, p, gl.CLAMP_TO_EDGE);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.LUMINANCE, width, height, 0, gl.LUMINANCE, gl.UNSIGNED_BYTE, null);
      gl.uniform1i(gl.getUniformLocation(program, name), unit);
      return { texture, unit, width, height, offset, bytes: width * height };
    });
    const s = scalingOf(info.scalingMode);
    const uniform = (name) => gl.getUniformLocation(program, name);
    gl.uniform2f(uniform('lumaSize'), info.lumaPitch, info.codedHeight);
    gl.uniform2f(uniform('chromaSize'), info.chromaPitch || 1, info.chromaHeight || 1);
    gl.uniform2f(uniform('shownSize'), info.width, info.height);
    gl.uniform4f(uniform('scaling'), +s.doubleWidth, +s.doubleHeight, +s.skipRows, +s.alternateLines);
    gl.uniform2f(uniform('kind'), +!!info.grayscale, +!!info.hasAlpha);
    gl.viewport(0, 0, info.width, info.height);
  }

  draw(picture) {
    const gl = this.gl;
    const bytes = new Uint8Array(picture.buffer);
    for (const p of this.planes) {
      gl.activeTexture(gl.TEXTURE0 + p.unit);
      gl.bindTexture(gl.TEXTURE_2D, p.texture);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, p.width, p.height, gl.LUMINANCE, gl.UNSIGNED_BYTE,
                       bytes.subarray(p.offset, p.offset + p.bytes));
    }
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
  }

  // The drawn picture as RGBA rows from the top (premultiplied by alpha): drawn again
  // from the textures, which hold the last picture.
  read() {
    const gl = this.gl;
    const { width, height } = this.info;
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    const rows = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, rows);
    const out = new Uint8Array(rows.length);
    for (let y = 0; y < height; ++y) out.set(rows.subarray((height - 1 - y) * width * 4, (height - y) * width * 4), y * width * 4);
    return out;
  }

  destroy() {
    const gl = this.gl;
    for (const p of this.planes) gl.deleteTexture(p.texture);
    gl.deleteProgram(this.program);
  }
}

class FlatPicture {
  constructor(canvas, context, info) {
    this.kind = '2d';
    this.canvas = canvas;
    this.context = context;
    this.info = info;
    this.whole = true;
    this.images = new WeakMap();  // an ImageData over each picture buffer, made once
  }

  // Only the rectangles that changed, unless pictures were passed over since the last.
  draw(picture) {
    const { width, height } = this.info;
    let image = this.images.get(picture.buffer);
    if (!image) {
      image = new ImageData(new Uint8ClampedArray(picture.buffer, 0, width * height * 4), width, height);
      this.images.set(picture.buffer, image);
    }
    if (this.whole || !picture.rects) {
      this.context.putImageData(image, 0, 0);
    } else {
      for (const r of picture.rects) this.context.putImageData(image, 0, 0, r.x, r.y, r.width, r.height);
    }
    this.whole = false;
  }

  passedOver() { this.whole = true; }

  read() {
    const { width, height } = this.info;
    return new Uint8Array(this.context.getImageData(0, 0, width, height).data.buffer);
  }

  destroy() {}
}

let glWorks = null;
let glAccelerated = null;

// Whether this browser draws with the WebGL program above (found out once, on a canvas
// of its own), and whether it does so on a graphics processor: drawn in software, the
// shader costs far more than the 2D canvas given the module's RGBA.
export function webglWorks() {
  if (glWorks === null) {
    glWorks = false;
    glAccelerated = false;
    try {
      const canvas = document.createElement('canvas');
      const gl = canvas.getContext('webgl2') || canvas.getContext('webgl');
      if (gl) {
        const probe = { width: 2, height: 2, codedWidth: 2, codedHeight: 2, lumaPitch: 16, chromaPitch: 8,
                        chromaWidth: 1, chromaHeight: 1, scalingMode: 0, grayscale: 0, hasAlpha: 1 };
        new GlPicture(canvas, gl, probe).destroy();
        glWorks = true;
        // The browser tells of a software rasterizer by refusing a context without a
        // performance caveat, or (where it is let through) by the rasterizer's name.
        const fast = { failIfMajorPerformanceCaveat: true };
        const other = document.createElement('canvas');
        const info = gl.getExtension('WEBGL_debug_renderer_info');
        const name = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
        glAccelerated = !!(other.getContext('webgl2', fast) || other.getContext('webgl', fast)) &&
          !/swiftshader|llvmpipe|softpipe|software|basic render/i.test(name);
        const lose = gl.getExtension('WEBGL_lose_context');
        if (lose) lose.loseContext();
      }
    } catch (error) {
      console.warn('zarn-player: no WebGL drawing:', error);
    }
  }
  return glWorks;
}

// The drawing to use: `asked` ("webgl" or "2d") when it can be had, else WebGL where it
// runs on a graphics processor and the 2D canvas elsewhere.
export function pictureKind(asked) {
  if (asked === '2d' || !webglWorks()) return '2d';
  if (asked === 'webgl') return 'webgl';
  return glAccelerated ? 'webgl' : '2d';
}

// Whether a page's canvas can be handed over to a worker that draws on it with the
// drawing `kind` ("webgl" or "2d").
export function offscreenDraws(kind) {
  if (typeof OffscreenCanvas === 'undefined' || !('transferControlToOffscreen' in HTMLCanvasElement.prototype)) return false;
  try {
    const canvas = new OffscreenCanvas(1, 1);
    return !!(kind === 'webgl' ? canvas.getContext('webgl2') || canvas.getContext('webgl') : canvas.getContext('2d'));
  } catch (error) {
    return false;
  }
}

// A drawing for the movie `info` on a fresh `canvas` (a page's, or an OffscreenCanvas),
// of the kind `prefer` ("webgl" or "2d"); null when the canvas cannot give it. The canvas
// takes the picture's size.
export function createPicture(canvas, info, prefer) {
  canvas.width = info.width;
  canvas.height = info.height;
  if (prefer === 'webgl') {
    const options = { alpha: true, premultipliedAlpha: true, antialias: false, depth: false, stencil: false };
    const gl = canvas.getContext('webgl2', options) || canvas.getContext('webgl', options);
    return gl ? new GlPicture(canvas, gl, info) : null;
  }
  // Opaque unless the movie has alpha: the compositor need not blend it.
  const context = canvas.getContext('2d', { alpha: !!info.hasAlpha });
  return context ? new FlatPicture(canvas, context, info) : null;
}
